/* ssize_t of the CRT headers declared again with another type of its size
   where the Windows compiler reads the header (libassuan). */
#include <sys/types.h>
#ifdef _MSC_VER
typedef long ssize_t;
#endif
typedef struct context *context_t;
ssize_t __stdcall context_read(context_t c, void *buffer, size_t size);
