/* What a failed printf-style call tells its caller: the Windows error code
   and the debugger line (see com_format.h). */
#include "com_format.h"

#include <windows.h>
#include <stdio.h>

/* Maps a status to the Windows code that SetLastError or HRESULT_FROM_WIN32 takes. The three
   statuses that blame the caller's format (refused, unknown, too many) share
   ERROR_INVALID_PARAMETER. */
unsigned long stdcom_format_error(StdcomFormatStatus status)
{
  switch (status) {
  case STDCOM_FORMAT_OK: return ERROR_SUCCESS;
  case STDCOM_FORMAT_REFUSED:
  case STDCOM_FORMAT_UNKNOWN:
  case STDCOM_FORMAT_TOO_MANY: return ERROR_INVALID_PARAMETER;
  case STDCOM_FORMAT_TOO_WIDE: return ERROR_ARITHMETIC_OVERFLOW;
  case STDCOM_FORMAT_BAD_RECORD: return ERROR_INVALID_DATA;
  case STDCOM_FORMAT_NO_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
  }
  /* A value outside the enum, such as one from damaged memory, lands here and is reported as a
     failure rather than as ERROR_SUCCESS. */
  return ERROR_INVALID_PARAMETER;
}

void stdcom_format_describe(const StdcomFormatProblem *problem, const char *function, char *text, size_t size)
{
  const char *conversion = problem->conversion;
  /* With size 0 nothing may be written. The ending 0 at text[size - 1] would otherwise wrap to the
     largest index. */
  if (!size) return;
  switch (problem->status) {
  case STDCOM_FORMAT_OK:
    _snprintf(text, size, "%s: the format's arguments are in order", function);
    break;
  case STDCOM_FORMAT_REFUSED:
    _snprintf(text, size, "%s: conversion \"%s\" of the format is refused; the call is not made", function,
              conversion);
    break;
  case STDCOM_FORMAT_UNKNOWN:
    _snprintf(text, size, "%s: conversion \"%s\" of the format is not known; the call is not made", function,
              conversion);
    break;
  case STDCOM_FORMAT_TOO_MANY:
    _snprintf(text, size, "%s: the format's arguments need more than %d words; the call is not made", function,
              STDCOM_FORMAT_MAX_WORDS);
    break;
  case STDCOM_FORMAT_TOO_WIDE:
    _snprintf(text, size, "%s: argument %u (\"%s\") does not fit the DLL's 32 bits; the call is not made", function,
              problem->argument, conversion);
    break;
  case STDCOM_FORMAT_BAD_RECORD:
    _snprintf(text, size, "%s: the record of the format's arguments is damaged at argument %u; the call is not made",
              function, problem->argument);
    break;
  case STDCOM_FORMAT_NO_MEMORY:
    _snprintf(text, size, "%s: no memory for the format's arguments; the call is not made", function);
    break;
  }
  /* _snprintf does not end the text with a 0 when the line fills size or more, so the last byte is
     set here. */
  text[size - 1] = 0;
}

unsigned long stdcom_format_report(const StdcomFormatProblem *problem, const char *function)
{
  /* A line longer than these 256 bytes, for example from a long function name, is cut by
     stdcom_format_describe rather than overflowing. */
  char line[256];
  stdcom_format_describe(problem, function, line, sizeof line);
  OutputDebugStringA(line);
  /* The code returned depends on the status alone, not on the text written. */
  return stdcom_format_error(problem->status);
}
