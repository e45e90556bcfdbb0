/* Types a header defines for itself where the guard macro of windows.h
   keeps that header's out (FreeImage.h's BOOL and RGBQUAD under
   "#ifndef _WINDOWS_"); the generated C sources include windows.h first. */
#include <stdint.h>
#ifndef _WINDOWS_
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;
#endif
BOOL __stdcall quad_is_gray(const RGBQUAD *quad);
