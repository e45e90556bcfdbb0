/* A header that defines wchar_t itself for Windows, where C has none
   (glew): the IDL language's own wchar_t stands for it. */
#ifndef _WCHAR_T_DEFINED
typedef unsigned short wchar_t;
#define _WCHAR_T_DEFINED
#endif
typedef wchar_t NAMECHAR;
int __stdcall name_length(const wchar_t *name);
int __stdcall name_first(const NAMECHAR *name, wchar_t *first);
