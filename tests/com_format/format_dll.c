/* A DLL with printf-style functions of its own, as a wrapped DLL has them:
   it formats with mingw-w64's C99 printf (not the C runtime's), so its rules
   differ from _snprintf's, and a call through the words must follow them. */
#define __USE_MINGW_ANSI_STDIO 1
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

__declspec(dllexport) int fmtdll_vformat(char *buffer, size_t size, const char *format, va_list arguments)
{
  return vsnprintf(buffer, size, format, arguments);
}

__declspec(dllexport) int fmtdll_format(char *buffer, size_t size, const char *format, ...)
{
  va_list arguments;
  int length;
  va_start(arguments, format);
  length = vsnprintf(buffer, size, format, arguments);
  va_end(arguments);
  return length;
}

/* A double among the fixed parameters: on x64 it travels in a
   floating-point register, ahead of the words of the variable part. */
__declspec(dllexport) int fmtdll_scaled(double scale, char *buffer, size_t size, const char *format, ...)
{
  va_list arguments;
  int prefix = snprintf(buffer, size, "%g:", scale);
  int length;
  if (prefix < 0 || (size_t) prefix >= size) return -1;
  va_start(arguments, format);
  length = vsnprintf(buffer + prefix, size - (size_t) prefix, format, arguments);
  va_end(arguments);
  return length < 0 ? length : prefix + length;
}

/* The format as the only fixed parameter, and a pointer result: on x64 the
   first three words travel in RDX, R8 and R9. */
__declspec(dllexport) const char *fmtdll_text(const char *format, ...)
{
  static char text[2048];
  va_list arguments;
  va_start(arguments, format);
  if (vsnprintf(text, sizeof text, format, arguments) < 0) text[0] = 0;
  va_end(arguments);
  return text;
}
