/* A vendor-style header that builds its API on windows.h types. */
#ifndef WINAPI_DEMO_H
#define WINAPI_DEMO_H

#include <windows.h>

typedef struct demo_label {
    CHAR text[32];
    RECT frame;
    DWORD flags;
} demo_label;

DWORD WINAPI demo_measure(HWND, LPCSTR, const RECT *);
BOOL WINAPI demo_label_fits(const demo_label *label, LONG width);
UINT demo_version(void);

#endif
