/* A structure of the Windows headers whose member names a typedef that
   windows.h declares beside names the IDL file imports (libuv's ADDRINFOW:
   PWSTR of "typedef WCHAR *NWPSTR, *LPWSTR, *PWSTR;"). */
#include <winsock2.h>
#include <ws2tcpip.h>
typedef struct lookup {
    ADDRINFOW hints;
    PWSTR name;
} lookup_t;
int __stdcall lookup_start(lookup_t *l);
