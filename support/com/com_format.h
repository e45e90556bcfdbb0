/*
 * com_format.h: printf-style functions across the bridge.
 *
 * A function of the wrapped DLL that formats by a printf format
 * (int f(char *buffer, size_t size, const char *format, ...), or its twin
 * that takes a va_list) is called in the server with the caller's own
 * arguments, so the DLL formats them by its own rules. That takes two steps:
 *
 * 1. In the caller's process, the wrapper DLL walks the format and takes
 *    each argument from its va_list with exactly the type that the
 *    conversion names: stdcom_format_record(). The record it fills is the
 *    same bytes in either bitness; it crosses as a byte array, for example
 *    [in] unsigned long record_size, [in, size_is(record_size)] byte *record.
 *
 *      int f(char *buffer, size_t size, const char *format, ...)
 *      {
 *        StdcomFormatRecord record = {0};
 *        StdcomFormatProblem problem;
 *        StdcomFormatStatus status;
 *        va_list arguments;
 *        va_start(arguments, format);
 *        status = stdcom_format_record(&record, format, arguments, &problem);
 *        va_end(arguments);
 *        if (status != STDCOM_FORMAT_OK) {
 *          stdcom_format_record_free(&record);
 *          SetLastError(stdcom_format_report(&problem, "f"));
 *          return 0;
 *        }
 *        ... the method, with (unsigned long) record.size, record.bytes ...
 *        stdcom_format_record_free(&record);
 *      }
 *
 *    The va_list twin hands its va_list to stdcom_format_record() as it is.
 *
 * 2. In the server, stdcom_format_arguments() turns the record into the
 *    argument words that the DLL's function reads with va_arg, in the
 *    layout of the server's bitness. The call passes them after the fixed
 *    arguments, through the function pointer that GetProcAddress gave
 *    (GCC refuses the same cast of a function it knows by name):
 *
 *      StdcomFormatArguments arguments;
 *      StdcomFormatProblem problem;
 *      typedef int (__cdecl *f_words)(char *, size_t, const char *, STDCOM_FORMAT_WORD_PARAMETERS);
 *      if (stdcom_format_arguments(&arguments, record, record_size, &problem) != STDCOM_FORMAT_OK)
 *        return HRESULT_FROM_WIN32(stdcom_format_report(&problem, "f"));
 *      *retval = ((f_words) (void (*)(void)) f)(buffer, size, format,
 *                                                STDCOM_FORMAT_WORD_ARGUMENTS(&arguments));
 *
 *    or, for the va_list twin, hands the words over as the va_list:
 *
 *      *retval = vf(buffer, size, format, STDCOM_FORMAT_VA_LIST(&arguments));
 *
 *    The fixed parameters keep their declared types in that function
 *    type (a fixed double travels in a floating-point register on x64);
 *    only the variable part is words. Always all STDCOM_FORMAT_MAX_WORDS
 *    words are passed: a variadic function reads only the ones its format
 *    names, and the caller removes them from the stack again (cdecl, x64).
 *    The wrapper's failure path turns the HRESULT into the last error.
 *
 * Layout of the words. Windows x86 (cdecl): 4-byte words; a 64-bit integer
 * or a double takes two words, low half first. Windows x64: every value
 * takes one 8-byte word, a double by its bits: a variadic function stores
 * the register arguments in its home area and reads every variable
 * argument from memory, so integer words reach it as it expects. In both,
 * a va_list is a char * to such words.
 *
 * Both halves are part of com_32.lib and com_64.lib, in objects of their
 * own: the wrapper DLL links the library of its bitness and takes only the
 * caller's half (com_format_record.c, with com_format.c for the messages);
 * the server takes com_format_arguments.c. Plain C99 and the Win32 API.
 *
 * The record
 * ----------
 * A sequence of items, one per argument that the format takes (a `*`
 * width or precision is an argument of its own, before the value). Every
 * item starts at a multiple of 8 bytes from the start of the record, and
 * the record's size is a multiple of 8; an empty record has size 0.
 * Numbers are little-endian (both sides are x86).
 *
 *   offset 0  uint8   kind (StdcomFormatKind)
 *          1  uint8   flags (STDCOM_FORMAT_SIGNED, STDCOM_FORMAT_NULL)
 *          2  uint8   length modifier as written (StdcomFormatModifier)
 *          3  uint8   conversion letter as written ('d', 's', '*' for a
 *                     width or precision)
 *          4  uint32  payload size in bytes
 *          8          payload, then zero bytes up to the next multiple of 8
 *
 *   STDCOM_FORMAT_INT32    4 bytes: int and everything promoted to it
 *                          (%c, %hd, %hhx, %d, %ld, %I32d, `*`)
 *   STDCOM_FORMAT_INT64    8 bytes: %lld, %I64d, %jd
 *   STDCOM_FORMAT_SIZE     8 bytes: a value of the DLL's pointer width
 *                          (%zu, %td, %Iu), extended to 64 bits by its
 *                          signedness; STDCOM_FORMAT_SIGNED for d and i
 *   STDCOM_FORMAT_POINTER  8 bytes: %p, zero-extended
 *   STDCOM_FORMAT_DOUBLE   8 bytes: the bits of a double (%e %f %g %a ...)
 *   STDCOM_FORMAT_STRING   the bytes of a narrow string and its 0 (%s,
 *                          %hs, %hS); with STDCOM_FORMAT_NULL no payload,
 *                          and the DLL gets a null pointer
 *   STDCOM_FORMAT_WSTRING  the UTF-16 units of a wide string and its 0
 *                          (%ls, %ws, %S); STDCOM_FORMAT_NULL as above
 *
 * A string with a precision (%.3s, %.*s) is read no further than the
 * precision, as printf reads it: it need not end in a 0. (A DLL whose
 * printf does not know a conversion before it, and so reads the arguments
 * shifted, gets the cut copy where a direct call would read on.)
 *
 * What is refused, and why
 * ------------------------
 * %n (it writes through a pointer of the caller's process), every %L
 * conversion (the width of long double depends on the DLL's compiler) and
 * positional arguments (%1$d) are refused; a conversion letter or length
 * modifier that is not listed above (a library's own letters, %hp, %llf,
 * a % at the end) fails as unknown: the type of its argument would be a
 * guess.
 * A SIZE or POINTER value that does not fit a 32-bit DLL fails the call.
 */
#ifndef TARNWICK_COM_FORMAT_H
#define TARNWICK_COM_FORMAT_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum StdcomFormatStatus {
  STDCOM_FORMAT_OK = 0,
  STDCOM_FORMAT_REFUSED,     /* %n, %L..., positional arguments */
  STDCOM_FORMAT_UNKNOWN,     /* a conversion that is not known, or is incomplete */
  STDCOM_FORMAT_TOO_MANY,    /* more than STDCOM_FORMAT_MAX_WORDS words */
  STDCOM_FORMAT_TOO_WIDE,    /* a value does not fit the DLL's pointer width */
  STDCOM_FORMAT_BAD_RECORD,  /* the server got a record that breaks the rules above */
  STDCOM_FORMAT_NO_MEMORY
} StdcomFormatStatus;

typedef enum StdcomFormatKind {
  STDCOM_FORMAT_INT32 = 1,
  STDCOM_FORMAT_INT64 = 2,
  STDCOM_FORMAT_SIZE = 3,
  STDCOM_FORMAT_POINTER = 4,
  STDCOM_FORMAT_DOUBLE = 5,
  STDCOM_FORMAT_STRING = 6,
  STDCOM_FORMAT_WSTRING = 7
} StdcomFormatKind;

#define STDCOM_FORMAT_SIGNED 0x01
#define STDCOM_FORMAT_NULL 0x02

typedef enum StdcomFormatModifier {
  STDCOM_FORMAT_NO_MODIFIER = 0,
  STDCOM_FORMAT_HH, STDCOM_FORMAT_H, STDCOM_FORMAT_L, STDCOM_FORMAT_LL,
  STDCOM_FORMAT_J, STDCOM_FORMAT_Z, STDCOM_FORMAT_T, STDCOM_FORMAT_CAPITAL_L,
  STDCOM_FORMAT_W, STDCOM_FORMAT_I, STDCOM_FORMAT_I32, STDCOM_FORMAT_I64
} StdcomFormatModifier;

/* What failed and where, for the debugger line. */
typedef struct StdcomFormatProblem {
  StdcomFormatStatus status;
  unsigned argument;      /* 1-based number of the variable argument; 0 if none */
  char conversion[32];    /* as written ("%-*.*lld"), cut at 31 characters */
} StdcomFormatProblem;

/* --- The caller's side (wrapper DLL) --------------------------------------- */

/* Zero-initialise (StdcomFormatRecord record = {0};); free with
   stdcom_format_record_free. */
typedef struct StdcomFormatRecord {
  unsigned char *bytes;
  size_t size;
  size_t capacity;
} StdcomFormatRecord;

/* Appends one item per argument that format takes from arguments (which
   it copies; the caller's va_list is left as it was). record->bytes is
   never NULL afterwards, even for no items, unless memory ran out. On
   failure the record holds the items before the failing conversion and
   problem (when not NULL) says which. A null format takes no arguments.
   Stops with STDCOM_FORMAT_TOO_MANY after STDCOM_FORMAT_MAX_WORDS items,
   which no DLL of either bitness could be given. */
StdcomFormatStatus stdcom_format_record(StdcomFormatRecord *record, const char *format, va_list arguments,
                                        StdcomFormatProblem *problem);
void stdcom_format_record_free(StdcomFormatRecord *record);

/* --- The DLL's side (server) --------------------------------------------- */

/* The most words a call can pass after its fixed arguments: 64 values on
   x64, on x86 fewer when there are 64-bit integers or doubles among them. */
#define STDCOM_FORMAT_MAX_WORDS 64

typedef uintptr_t StdcomFormatWord;

typedef struct StdcomFormatArguments {
  size_t count;                                   /* words in use */
  StdcomFormatWord words[STDCOM_FORMAT_MAX_WORDS]; /* zero after count */
} StdcomFormatArguments;

/* Builds the words from a record of size bytes (record may be NULL when
   size is 0). A string's word points into the record itself, which must
   stay unchanged until the call has returned, and must start at an even
   address when it holds wide strings (COM's buffers do). */
StdcomFormatStatus stdcom_format_arguments(StdcomFormatArguments *arguments, const unsigned char *record,
                                           size_t size, StdcomFormatProblem *problem);

#define STDCOM_FORMAT_WORD_TYPES_8 \
  StdcomFormatWord, StdcomFormatWord, StdcomFormatWord, StdcomFormatWord, \
  StdcomFormatWord, StdcomFormatWord, StdcomFormatWord, StdcomFormatWord
#define STDCOM_FORMAT_WORD_PARAMETERS \
  STDCOM_FORMAT_WORD_TYPES_8, STDCOM_FORMAT_WORD_TYPES_8, STDCOM_FORMAT_WORD_TYPES_8, \
  STDCOM_FORMAT_WORD_TYPES_8, STDCOM_FORMAT_WORD_TYPES_8, STDCOM_FORMAT_WORD_TYPES_8, \
  STDCOM_FORMAT_WORD_TYPES_8, STDCOM_FORMAT_WORD_TYPES_8

#define STDCOM_FORMAT_WORDS_8(w, i) \
  (w)[(i)], (w)[(i) + 1], (w)[(i) + 2], (w)[(i) + 3], \
  (w)[(i) + 4], (w)[(i) + 5], (w)[(i) + 6], (w)[(i) + 7]
#define STDCOM_FORMAT_WORD_ARGUMENTS(arguments) \
  STDCOM_FORMAT_WORDS_8((arguments)->words, 0), STDCOM_FORMAT_WORDS_8((arguments)->words, 8), \
  STDCOM_FORMAT_WORDS_8((arguments)->words, 16), STDCOM_FORMAT_WORDS_8((arguments)->words, 24), \
  STDCOM_FORMAT_WORDS_8((arguments)->words, 32), STDCOM_FORMAT_WORDS_8((arguments)->words, 40), \
  STDCOM_FORMAT_WORDS_8((arguments)->words, 48), STDCOM_FORMAT_WORDS_8((arguments)->words, 56)

/* On Windows x86 and x64 a va_list is a char * to the words. */
#define STDCOM_FORMAT_VA_LIST(arguments) ((va_list) (void *) (arguments)->words)

/* --- Failures -------------------------------------------------------------- */

/* The Windows error code of a status, for SetLastError in the wrapper or
   HRESULT_FROM_WIN32 in the server: ERROR_INVALID_PARAMETER for a refused
   or unknown conversion and for too many words, ERROR_ARITHMETIC_OVERFLOW
   for a value too wide, ERROR_INVALID_DATA for a damaged record,
   ERROR_NOT_ENOUGH_MEMORY; 0 for STDCOM_FORMAT_OK. */
unsigned long stdcom_format_error(StdcomFormatStatus status);

/* The debugger line of a failure of function's call, such as
   "gpgrt_snprintf: conversion "%n" of the format is refused; the call is not made",
   written into text (always ended with a 0). */
void stdcom_format_describe(const StdcomFormatProblem *problem, const char *function, char *text, size_t size);

/* Writes that line with OutputDebugStringA and returns
   stdcom_format_error(problem->status). */
unsigned long stdcom_format_report(const StdcomFormatProblem *problem, const char *function);

#ifdef __cplusplus
}
#endif

#endif /* TARNWICK_COM_FORMAT_H */
