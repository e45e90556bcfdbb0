/* A system typedef that shares its name with the tag it names before the
   structure's body (objidl.h's "typedef struct IStream IStream;",
   shlwapi.h's streams). */
#include <windows.h>
#include <objidl.h>
int __stdcall stream_size(IStream *stream, ULONG *size);
