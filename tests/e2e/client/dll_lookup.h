/* The clients of real DLLs look their functions up by name, as a program
 * that imports them would bind them: NEED(name) declares p_name with the
 * type of the header's declaration, and a missing export ends the client. */
#ifndef DLL_LOOKUP_H
#define DLL_LOOKUP_H

#include <stdio.h>
#include <windows.h>

static HMODULE library;

typedef void (*any_fn)(void);

static any_fn need(const char *name) {
    any_fn function = (any_fn)(void (*)(void))GetProcAddress(library, name);
    if (!function) {
        printf("missing export %s\n", name);
        ExitProcess(2);
    }
    return function;
}

#define NEED(name) __typeof__(name) *p_##name = (__typeof__(name) *)need(#name)

/* Loads the DLL named on the command line; the DLLs it imports are found
 * beside it. */
static void load_library(const char *path) {
    library = LoadLibraryExA(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) {
        printf("cannot load %s (error %lu)\n", path, GetLastError());
        ExitProcess(2);
    }
}

#endif
