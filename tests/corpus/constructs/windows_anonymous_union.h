/* A structure of windows.h with an unnamed union member inside a structure
   of the library (libuv's requests keep an OVERLAPPED). */
#include <windows.h>
typedef struct request {
    int type;
    OVERLAPPED overlapped;
} request_t;
int __stdcall request_cancel(request_t *r);
