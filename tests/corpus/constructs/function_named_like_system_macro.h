/* Functions named like macros of the generated C sources' system headers,
   which the header itself does not include: windows.h's CreateWindow, and
   IStream_Read, a macro of objidl.h under the COBJMACROS that the server and
   the wrapper define (shlwapi.h declares IStream_Read and IStream_Write). */
int __stdcall CreateWindow(const char *title, int width);
long __stdcall IStream_Read(void *stream, void *data, unsigned long size);
