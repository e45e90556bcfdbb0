/* printf-style calls across the bridge, without COM: each case is called
   directly (the C runtime's _snprintf, the variadic functions of
   format_dll.dll and, when it lies beside this program, libgpg-error's
   gpgrt_snprintf, a printf of a library's own), then its arguments go the
   bridge's way (a record made from the case's va_list, the words built from
   it, the same functions called with the words and with the words as their
   va_list) and the texts must be the same.
 *
 *   format_test check           the cases in this process, the exact bytes
 *                               of a record, the words of this bitness,
 *                               damaged records, the failure texts
 *   format_test record <file>   writes the records of all cases
 *   format_test replay <file>   calls with records written by a program of
 *                               the other bitness
 *   format_test report          writes one failure to the debugger output
 */
#include "com_format.h"

#include <windows.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

/* Room for each text. The C runtime's _snprintf is handed one byte less because it leaves no
   terminating 0 when the text fills the count; the buffers start zeroed, so that last byte ends
   the text. */
#define TEXT_SIZE 2048
/* The pointer width of this build, 32 or 64. It picks the expected words, the into32 column and
   the bitness written into a record file's header. */
#define BITS ((unsigned) (sizeof(void *) * 8))

/* The exported functions' own variadic signatures, used for the direct calls that the cases make. */
typedef int (*FormatFunction)(char *, size_t, const char *, ...);
typedef int (*VformatFunction)(char *, size_t, const char *, va_list);
typedef int (*ScaledFunction)(double, char *, size_t, const char *, ...);
typedef const char *(*TextFunction)(const char *, ...);
/* The same functions as generated servers call them. */
typedef int (*FormatWords)(char *, size_t, const char *, STDCOM_FORMAT_WORD_PARAMETERS);
/* The same addresses are cast to these types so that the words built from a record go in as
   ordinary fixed arguments, the way a server calls a wrapped DLL's printf-style function. */
typedef int (*ScaledWords)(double, char *, size_t, const char *, STDCOM_FORMAT_WORD_PARAMETERS);
typedef const char *(*TextWords)(const char *, STDCOM_FORMAT_WORD_PARAMETERS);

/* The C runtime's own, by address, as a server gets the DLL's functions. */
static FormatFunction crt_snprintf;
static VformatFunction crt_vsnprintf;
/* Exports of format_dll.dll. fmtdll_scaled puts a double ahead of the format and fmtdll_text
   returns a pointer, so together they try other placements of the words. */
static FormatFunction dll_format;
static VformatFunction dll_vformat;
static ScaledFunction dll_scaled;
static TextFunction dll_text;
static FormatFunction gpgrt_snprintf; /* NULL without libgpg-error-0.dll */
/* Looked up only when libgpg-error-0.dll loads; load_functions then requires both of them. */
static VformatFunction gpgrt_vsnprintf;
static const char *page_tail; /* "abc" right before a page that cannot be read */
/* Counted by fail; any count above 0 makes main return 1. */
static int failures;

/* Prints one failure line after "FAIL: " and counts it; the closing summary and the exit status
   come from that count. */
static void fail(const char *format, ...)
{
  va_list arguments;
  va_start(arguments, format);
  fputs("FAIL: ", stdout);
  vprintf(format, arguments);
  fputs("\n", stdout);
  va_end(arguments);
  failures++;
}

/* What each function made of a case. */
typedef struct Texts {
  /* Each function's result, kept apart from its text because a negative result leaves the text
     unfit for comparison. */
  int crt, dll, scaled, gpgrt;
  char crt_text[TEXT_SIZE], dll_text[TEXT_SIZE], scaled_text[TEXT_SIZE], gpgrt_text[TEXT_SIZE];
  /* fmtdll_text returns its own static buffer, which the next call overwrites, so its text is
     copied here. */
  char text_text[TEXT_SIZE];
} Texts;

/* The wrapper's part: its variadic function hands its va_list over. */
static StdcomFormatStatus record_arguments(StdcomFormatRecord *record, StdcomFormatProblem *problem,
                                           const char *format, ...)
{
  /* A va_list can only be started inside a variadic function, so every case reaches
     stdcom_format_record through this one, with the case's arguments exactly as they were passed. */
  va_list arguments;
  StdcomFormatStatus status;
  va_start(arguments, format);
  status = stdcom_format_record(record, format, arguments, problem);
  va_end(arguments);
  return status;
}

/* A case whose call is made: the direct calls, and the same arguments into
   a record. */
#define CALLS(id, format, ...)                                                                          \
  static const char id##_format[] = format;                                                             \
  static void id##_direct(Texts *t)                                                                     \
  {                                                                                                     \
    memset(t, 0, sizeof *t);                                                                            \
    t->crt = crt_snprintf(t->crt_text, TEXT_SIZE - 1, id##_format, __VA_ARGS__);                        \
    t->dll = dll_format(t->dll_text, TEXT_SIZE, id##_format, __VA_ARGS__);                              \
    t->scaled = dll_scaled(0.5, t->scaled_text, TEXT_SIZE, id##_format, __VA_ARGS__);                   \
    strcpy(t->text_text, dll_text(id##_format, __VA_ARGS__));                                           \
    if (gpgrt_snprintf) t->gpgrt = gpgrt_snprintf(t->gpgrt_text, TEXT_SIZE, id##_format, __VA_ARGS__);  \
  }                                                                                                     \
  static StdcomFormatStatus id##_record(StdcomFormatRecord *r, StdcomFormatProblem *p)                  \
  {                                                                                                     \
    return record_arguments(r, p, id##_format, __VA_ARGS__);                                            \
  }

/* A case that fails before any call. */
#define REFUSED(id, format, ...)                                                                        \
  static const char id##_format[] = format;                                                             \
  static StdcomFormatStatus id##_record(StdcomFormatRecord *r, StdcomFormatProblem *p)                  \
  {                                                                                                     \
    return record_arguments(r, p, id##_format, __VA_ARGS__);                                            \
  }

/* Eight %d conversions, and eight ints counting up from b. INTS8(8) gives 8 to 15, so most_words
   passes 0 to 63 as 64 ints, and too_many adds 64 as a 65th, which is refused at argument 65. */
#define D8 "%d %d %d %d %d %d %d %d "
#define INTS8(b) (b), (b) + 1, (b) + 2, (b) + 3, (b) + 4, (b) + 5, (b) + 6, (b) + 7
/* The same for long long. many_doubles passes five groups, 40 values, which take 40 words on 64
   bits but 80 on 32 bits. That is why a 32-bit DLL refuses it at argument 33, the first one that
   needs words past 64. */
#define LLD8 "%lld %lld %lld %lld %lld %lld %lld %lld "
#define LONGS8(b) (b) + 0LL, (b) + 1LL, (b) + 2LL, (b) + 3LL, (b) + 4LL, (b) + 5LL, (b) + 6LL, (b) + 7LL

/* Each CALLS line defines the case's format string, its direct calls into a Texts and its
   recording function. REFUSED lines define only the format and the recording, since their calls
   are never made. */
CALLS(ints, "%d %i %u %o %x %X|%+d|% d|%-5d|%05d|%#x|%#o", -5, 42, 3000000000u, 8, 255, 255, 7, 7, 7, 42, 255, 8)
CALLS(small, "%hd %hu %hhd %hhu %hx %c %hc %lc %C", (short) -2, (unsigned short) 65535, (signed char) -3,
      (unsigned char) 250, 0x12345, 'A', 'b', L'c', L'D')
CALLS(longs, "%ld %lu %lx %li", -123456789L, 4000000000UL, 0xdeadbeefUL, 5L)
CALLS(sixty_four, "%lld %llu %llx %I64d %I64u %I64X %jd %ju", -1234567890123LL, 18446744073709551615ULL,
      0x123456789abcdefULL, -9000000000LL, 9000000000ULL, 0xfedcba9876543210ULL, (intmax_t) -9, (uintmax_t) 9)
CALLS(mixed, "%d %lld %d %f %d %I64x %s", 1, -2LL, 3, 4.5, 5, 0x600000007ULL, "end")
CALLS(int32, "%I32d %I32u %I32x", -1, 4294967295u, 0xabc)
CALLS(pointer_width, "%zu %zd %zx %td %tu %Iu %Id %Ix", (size_t) 3000000000u, (ptrdiff_t) -2000000000,
      (size_t) 0xfeedbeefu, (ptrdiff_t) -7, (ptrdiff_t) 7, (size_t) 12, (ptrdiff_t) -12, (size_t) 0x10)
CALLS(pointers, "%p|%p", (void *) 0x1234abcd, (void *) 0)
CALLS(doubles, "%f %.3e %E %g %G|%10.4f|%-8.2f|%a %A %F %lf", 3.14159, -12345.678, 1e-300, 0.0001, 1e20, 2.5,
      -0.125, 1.0, -0.5, 2.0, 7.25)
CALLS(stars, "[%*d] [%-*d] [%.*f] [%*.*s] [%.*s]", 6, 42, 6, 42, 2, 3.14159, 8, 3, "abcdef", -1, "negative")
CALLS(strings, "[%s] [%10s] [%-6s] [%.2s] [%hs] [%s] [%hS]", "hello", "right", "left", "cut", "short", "", "hS")
CALLS(unterminated, "%.3s|%.*s|%.5s", page_tail, 2, page_tail, "xy")
CALLS(wide, "[%ls] [%S] [%10ls] [%.2ls] [%ls]", L"wide", L"capital S", L"pad", L"cut", L"\x00e9t\x00e9")
/* Microsoft's spelling, which mingw-w64's printf prints as it stands. */
CALLS(microsoft_wide, "[%ws|%wc]", L"ws", L'w')
CALLS(null_strings, "[%s] [%ls]", (char *) 0, (wchar_t *) 0)
CALLS(percent, "100%% sure, %d%%", 5)
CALLS(no_conversion, "plain text", 0)
CALLS(most_words, D8 D8 D8 D8 D8 D8 D8 D8, INTS8(0), INTS8(8), INTS8(16), INTS8(24), INTS8(32), INTS8(40),
      INTS8(48), INTS8(56))
CALLS(many_doubles, LLD8 LLD8 LLD8 LLD8 LLD8, LONGS8(-10000000000LL), LONGS8(10000000000LL), LONGS8(0LL),
      LONGS8(1LL << 40), LONGS8(-(1LL << 40)))
CALLS(too_wide_size, "%zu", ~(size_t) 0)
CALLS(too_wide_signed, "%Id", (ptrdiff_t) (~(size_t) 0 >> 1) * -1 - 1)
CALLS(too_wide_pointer, "%p", (void *) ~(uintptr_t) 0)
REFUSED(too_many, D8 D8 D8 D8 D8 D8 D8 D8 "%d", INTS8(0), INTS8(8), INTS8(16), INTS8(24), INTS8(32), INTS8(40),
        INTS8(48), INTS8(56), 64)
REFUSED(count, "%d %s %n", 1, "x", (int *) 0)
REFUSED(long_double, "%d %Lf", 1, 1.0)
REFUSED(long_double_g, "%10.3Lg", 1.0)
REFUSED(capital_l_integer, "%Ld", 1LL)
REFUSED(positional, "%2$d %1$d", 1, 2)
REFUSED(positional_star, "%*1$d", 1, 2)
REFUSED(unknown_letter, "%d %q", 1, 2)
REFUSED(library_letter, "%s %m", "x", 2)
REFUSED(pointer_modifier, "%hp", (void *) 0)
REFUSED(long_long_double, "%llf", 1.0)
REFUSED(capital_z, "%Z", (void *) 0)
REFUSED(dangling, "50%", 0)

typedef struct Case {
  /* The stringized id given by CALL or FAILS, used in every message. */
  const char *name;
  const char *format;
  void (*direct)(Texts *); /* NULL: refused before the call */
  /* Fills a record from the case's own arguments through record_arguments. */
  StdcomFormatStatus (*record)(StdcomFormatRecord *, StdcomFormatProblem *);
  StdcomFormatStatus recorded; /* what the caller's side returns */
  /* Read only when the words are built in a 32-bit process; a 64-bit process expects OK for every
     case that records without a problem. */
  StdcomFormatStatus into32;   /* what a 32-bit DLL's side returns */
  int caller_width;            /* a value of the caller's pointer width that a 64-bit caller makes too wide */
  const char *problem;         /* the failing conversion */
  unsigned argument;           /* and its argument number */
} Case;

/* Spell the first four fields from one id, so that a case's name, format and functions always
   belong together. */
#define CALL(id) #id, id##_format, id##_direct, id##_record
#define FAILS(id) #id, id##_format, NULL, id##_record
#define OK STDCOM_FORMAT_OK

/* The index order is part of the record file: write_records stores each case's index and
   replay_records looks the case up by it, so both bitnesses must be built from this same table. */
static const Case cases[] = {
  {CALL(ints), OK, OK, 0, NULL, 0},
  {CALL(small), OK, OK, 0, NULL, 0},
  {CALL(longs), OK, OK, 0, NULL, 0},
  {CALL(sixty_four), OK, OK, 0, NULL, 0},
  {CALL(mixed), OK, OK, 0, NULL, 0},
  {CALL(int32), OK, OK, 0, NULL, 0},
  {CALL(pointer_width), OK, OK, 0, NULL, 0},
  {CALL(pointers), OK, OK, 0, NULL, 0},
  {CALL(doubles), OK, OK, 0, NULL, 0},
  {CALL(stars), OK, OK, 0, NULL, 0},
  {CALL(strings), OK, OK, 0, NULL, 0},
  {CALL(unterminated), OK, OK, 0, NULL, 0},
  {CALL(wide), OK, OK, 0, NULL, 0},
  {CALL(microsoft_wide), OK, OK, 0, NULL, 0},
  {CALL(null_strings), OK, OK, 0, NULL, 0},
  {CALL(percent), OK, OK, 0, NULL, 0},
  {CALL(no_conversion), OK, OK, 0, NULL, 0},
  {CALL(most_words), OK, OK, 0, NULL, 0},
  {CALL(many_doubles), OK, STDCOM_FORMAT_TOO_MANY, 0, "%lld", 33},
  {CALL(too_wide_size), OK, OK, 1, "%zu", 1},
  {CALL(too_wide_signed), OK, OK, 1, "%Id", 1},
  {CALL(too_wide_pointer), OK, OK, 1, "%p", 1},
  {FAILS(too_many), STDCOM_FORMAT_TOO_MANY, OK, 0, "%d", 65},
  {FAILS(count), STDCOM_FORMAT_REFUSED, OK, 0, "%n", 3},
  {FAILS(long_double), STDCOM_FORMAT_REFUSED, OK, 0, "%Lf", 2},
  {FAILS(long_double_g), STDCOM_FORMAT_REFUSED, OK, 0, "%10.3Lg", 1},
  {FAILS(capital_l_integer), STDCOM_FORMAT_REFUSED, OK, 0, "%Ld", 1},
  {FAILS(positional), STDCOM_FORMAT_REFUSED, OK, 0, "%2$", 1},
  {FAILS(positional_star), STDCOM_FORMAT_REFUSED, OK, 0, "%*1", 1},
  {FAILS(unknown_letter), STDCOM_FORMAT_UNKNOWN, OK, 0, "%q", 2},
  {FAILS(library_letter), STDCOM_FORMAT_UNKNOWN, OK, 0, "%m", 2},
  {FAILS(pointer_modifier), STDCOM_FORMAT_UNKNOWN, OK, 0, "%hp", 1},
  {FAILS(long_long_double), STDCOM_FORMAT_UNKNOWN, OK, 0, "%llf", 1},
  {FAILS(capital_z), STDCOM_FORMAT_UNKNOWN, OK, 0, "%Z", 1},
  {FAILS(dangling), STDCOM_FORMAT_UNKNOWN, OK, 0, "%", 1},
};
#define CASE_COUNT (sizeof cases / sizeof cases[0])

/* The status that building this process's words from a case's record
   must give, or -1 when the case's values are other numbers on the
   caller's side, so that the texts cannot be compared. */
static int expected_words_status(const Case *c, unsigned caller_bits)
{
  /* For too_wide_size, a 64-bit caller records ~(size_t) 0, which a 32-bit process must refuse as
     TOO_WIDE. A 64-bit process replaying a 32-bit caller's record gets 0xffffffff, which its own
     direct call would print differently, so -1 skips the case. */
  if (c->caller_width && caller_bits != BITS) return BITS == 32 ? (int) STDCOM_FORMAT_TOO_WIDE : -1;
  /* When the bitness is the same, or the value does not depend on the caller's width, a 32-bit
     process expects the into32 column and a 64-bit one expects OK. */
  return BITS == 32 ? (int) c->into32 : (int) OK;
}

/* A function that fails (gpgrt_snprintf with a conversion it does not
   know) leaves its buffer undefined: then only the results must agree. */
static void compare(const Case *c, const char *how, int expected_result, const char *expected, int result,
                    const char *text)
{
  /* A negative expected result means the function failed and left its buffer undefined, so only
     the results are compared then. */
  if (result != expected_result || (expected_result >= 0 && strcmp(expected, text) != 0)) {
    fail("%s, %s: got %d \"%s\", direct %d \"%s\"", c->name, how, result, text, expected_result, expected);
  }
}

/* The server's part: the words from the record, then every function
   called with them; the texts must be those of the direct calls. */
static void call_through_words(const Case *c, const unsigned char *record, size_t size, unsigned caller_bits)
{
  StdcomFormatArguments arguments;
  StdcomFormatProblem problem;
  /* problem is read only when the status is not OK. */
  StdcomFormatStatus status = stdcom_format_arguments(&arguments, record, size, &problem);
  const int expected = expected_words_status(c, caller_bits);
  Texts direct;
  char text[TEXT_SIZE];
  int result;

  /* Checked before the status, because a case with caller-width values may legitimately build
     words that cannot be compared. */
  if (expected < 0) {
    printf("ok: %s: a %u-bit caller's values are other numbers; not compared\n", c->name, caller_bits);
    return;
  }
  if ((int) status != expected) {
    fail("%s: words status %d, expected %d", c->name, (int) status, expected);
    return;
  }
  /* A refusal in this process must name the same conversion and argument as the table does; no
     call is made then. */
  if (status != OK) {
    if (strcmp(problem.conversion, c->problem) != 0 || problem.argument != c->argument) {
      fail("%s: words problem \"%s\" argument %u", c->name, problem.conversion, problem.argument);
    }
    printf("ok: %s: %u-bit DLL refuses (status %d)\n", c->name, BITS, (int) status);
    return;
  }
  /* The direct calls run in this process, so a replayed record is compared with the texts of this
     bitness. */
  c->direct(&direct);

  /* Zeroed before each _snprintf call so that the byte past TEXT_SIZE - 1 ends any text _snprintf
     leaves unterminated. */
  memset(text, 0, sizeof text);
  /* The cast through void (*)(void) turns one function pointer type into another; the words then
     sit where the variadic arguments would sit. */
  result = ((FormatWords) (void (*)(void)) crt_snprintf)(text, TEXT_SIZE - 1, c->format,
                                                        STDCOM_FORMAT_WORD_ARGUMENTS(&arguments));
  compare(c, "_snprintf with words", direct.crt, direct.crt_text, result, text);
  memset(text, 0, sizeof text);
  /* The same words go over as a va_list, for the v-functions that a wrapper may call instead of
     the variadic ones. */
  result = crt_vsnprintf(text, TEXT_SIZE - 1, c->format, STDCOM_FORMAT_VA_LIST(&arguments));
  compare(c, "_vsnprintf with the words as va_list", direct.crt, direct.crt_text, result, text);
  /* No zeroing here, because vsnprintf with a nonzero size writes its own terminating 0. */
  result = ((FormatWords) (void (*)(void)) dll_format)(text, TEXT_SIZE, c->format,
                                                      STDCOM_FORMAT_WORD_ARGUMENTS(&arguments));
  compare(c, "fmtdll_format with words", direct.dll, direct.dll_text, result, text);
  result = dll_vformat(text, TEXT_SIZE, c->format, STDCOM_FORMAT_VA_LIST(&arguments));
  compare(c, "fmtdll_vformat with the words as va_list", direct.dll, direct.dll_text, result, text);
  result = ((ScaledWords) (void (*)(void)) dll_scaled)(0.5, text, TEXT_SIZE, c->format,
                                                       STDCOM_FORMAT_WORD_ARGUMENTS(&arguments));
  compare(c, "fmtdll_scaled with words", direct.scaled, direct.scaled_text, result, text);
  strcpy(text, ((TextWords) (void (*)(void)) dll_text)(c->format, STDCOM_FORMAT_WORD_ARGUMENTS(&arguments)));
  /* fmtdll_text has no count, so both results are given as 0 and only the texts are compared. */
  compare(c, "fmtdll_text with words", 0, direct.text_text, 0, text);
  if (gpgrt_snprintf) {
    result = ((FormatWords) (void (*)(void)) gpgrt_snprintf)(text, TEXT_SIZE, c->format,
                                                             STDCOM_FORMAT_WORD_ARGUMENTS(&arguments));
    compare(c, "gpgrt_snprintf with words", direct.gpgrt, direct.gpgrt_text, result, text);
    result = gpgrt_vsnprintf(text, TEXT_SIZE, c->format, STDCOM_FORMAT_VA_LIST(&arguments));
    compare(c, "gpgrt_vsnprintf with the words as va_list", direct.gpgrt, direct.gpgrt_text, result, text);
  }
  /* The DLL's direct text is shown as the sample of what every path produced. */
  printf("ok: %s (%u-bit caller): %s\n", c->name, caller_bits, direct.dll_text);
}

/* Every case in this process: the caller's status and problem, then the
   call through the words. */
static void check_cases(void)
{
  size_t i;
  for (i = 0; i < CASE_COUNT; i++) {
    const Case *c = &cases[i];
    /* Zeroed before recording and freed after the case, whichever branch ran. */
    StdcomFormatRecord record = {0};
    StdcomFormatProblem problem;
    StdcomFormatStatus status = c->record(&record, &problem);
    /* The caller's side must stop exactly where the table says; a case it refuses never reaches
       the words. */
    if (status != c->recorded) {
      fail("%s: recorded with status %d, expected %d", c->name, (int) status, (int) c->recorded);
    } else if (status != OK) {
      if (strcmp(problem.conversion, c->problem) != 0 || problem.argument != c->argument) {
        fail("%s: problem \"%s\" argument %u, expected \"%s\" argument %u", c->name, problem.conversion,
             problem.argument, c->problem, c->argument);
      } else {
        printf("ok: %s: refused by the caller's side at \"%s\"\n", c->name, problem.conversion);
      }
    } else if (!record.bytes) {
      fail("%s: a null record", c->name);
    } else {
      /* This build's BITS is passed as the caller's bitness, so expected_words_status never gives
         -1 here. */
      call_through_words(c, record.bytes, record.size, BITS);
    }
    stdcom_format_record_free(&record);
  }
}

/* No items still gives a buffer: the interface's parameter may not be null. */
static void check_empty_records(void)
{
  StdcomFormatRecord record = {0};
  /* A null format with a null problem must still give OK, a size of 0 and a buffer. */
  StdcomFormatStatus status = record_arguments(&record, NULL, NULL);
  if (status != OK || record.size != 0 || !record.bytes) fail("a null format: status %d", (int) status);
  stdcom_format_record_free(&record);
  /* The same record is used again after its free. */
  status = record_arguments(&record, NULL, "no conversion");
  if (status != OK || record.size != 0 || !record.bytes) fail("no conversion: status %d", (int) status);
  else printf("ok: a null format and one without conversions give an empty record\n");
  stdcom_format_record_free(&record);
}

/* --- The record's bytes and the words of this bitness ---------------------- */

static const unsigned char exact_record[] = {
  0x01, 0x00, 0x00, 'd', 0x04, 0x00, 0x00, 0x00,  0xfb, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00,
  0x02, 0x00, 0x04, 'd', 0x08, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
  0x06, 0x00, 0x00, 's', 0x03, 0x00, 0x00, 0x00,  'a',  'b',  0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x07, 0x00, 0x03, 's', 0x04, 0x00, 0x00, 0x00,  0xe9, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x03, 0x01, 0x06, 'd', 0x08, 0x00, 0x00, 0x00,  0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
  0x04, 0x00, 0x00, 'p', 0x08, 0x00, 0x00, 0x00,  0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x05, 0x00, 0x00, 'f', 0x08, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xe0, 0x3f,
  0x06, 0x02, 0x00, 's', 0x00, 0x00, 0x00, 0x00,
  0x01, 0x00, 0x00, '*', 0x04, 0x00, 0x00, 0x00,  0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x06, 0x00, 0x00, 's', 0x02, 0x00, 0x00, 0x00,  'x',  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

static void check_exact_record(void)
{
  StdcomFormatRecord record = {0};
  /* One conversion of each kind: int, long long, narrow and wide text, pointer-width signed,
     pointer, double, a null string and a star with a precision. The result must equal exact_record
     byte for byte. */
  StdcomFormatStatus status = record_arguments(&record, NULL, "%d %lld %s %ls %zd %p %f %s %*.1s", -5, 1LL << 40,
                                               "ab", L"\x00e9", (ptrdiff_t) -2, (void *) 0x10, 0.5, (char *) 0,
                                               7, "xyz");
  if (status != OK || record.size != sizeof exact_record || memcmp(record.bytes, exact_record, record.size) != 0) {
    size_t i;
    fail("the record of \"%%d %%lld %%s %%ls %%zd %%p %%f %%s %%*.1s\" (status %d, %u bytes):", (int) status,
         (unsigned) record.size);
    /* On a mismatch the bytes are dumped 16 to a line, the same layout as exact_record. */
    for (i = 0; i < record.size; i++) printf("%02x%s", record.bytes[i], i % 16 == 15 ? "\n" : " ");
    printf("\n");
  } else {
    printf("ok: the record's bytes\n");
  }
  stdcom_format_record_free(&record);
}

/* An expected word: a number, or a pointer to a narrow or wide text. */
typedef struct Word {
  char kind; /* 'v', 't', 'w'; 0 ends the list */
  /* Compared against the whole word, widened to 64 bits. */
  uint64_t value;
  const char *text;
  const wchar_t *wide;
} Word;

/* V expects a number; T and W expect a pointer to the narrow or wide text that the word must point
   to. */
#define V(x) {'v', (x), NULL, NULL}
#define T(s) {'t', 0, (s), NULL}
#define W(s) {'w', 0, NULL, (s)}
#define END {0, 0, NULL, NULL}

/* On 32 bits the long long, the double and the %I64x value each take two words, low half first
   (0x600000007 becomes 7, then 6), so mixed has ten words there against seven on 64 bits. */
static const Word mixed_32[] = {V(1), V(0xfffffffe), V(0xffffffff), V(3), V(0), V(0x40120000), V(5), V(7), V(6),
                                T("end"), END};
static const Word mixed_64[] = {V(1), V(0xfffffffffffffffeULL), V(3), V(0x4012000000000000ULL), V(5),
                                V(0x600000007ULL), T("end"), END};
/* The negative %zd, %td and %Id values are sign-extended to the pointer width, so only the 64-bit
   words carry the upper ones. */
static const Word pointer_width_32[] = {V(3000000000u), V(0x88ca6c00), V(0xfeedbeef), V(0xfffffff9), V(7), V(12),
                                        V(0xfffffff4), V(0x10), END};
static const Word pointer_width_64[] = {V(3000000000u), V(0xffffffff88ca6c00ULL), V(0xfeedbeef),
                                        V(0xfffffffffffffff9ULL), V(7), V(12), V(0xfffffffffffffff4ULL), V(0x10), END};
/* A star stays an int, so -1 is 0xffffffff on both bitnesses. A precision of 3 on "abcdef" leaves
   the text word pointing at "abc", because the record keeps only the characters the precision lets
   the callee read. */
static const Word stars_32[] = {V(6), V(42), V(6), V(42), V(2), V(0xf01b866e), V(0x400921f9), V(8), V(3), T("abc"),
                                V(0xffffffff), T("negative"), END};
static const Word stars_64[] = {V(6), V(42), V(6), V(42), V(2), V(0x400921f9f01b866eULL), V(8), V(3), T("abc"),
                                V(0xffffffff), T("negative"), END};
/* %.2ls of L"cut" points at L"cu", so wide texts are also cut to their precision. */
static const Word wide_words[] = {W(L"wide"), W(L"capital S"), W(L"pad"), W(L"cu"), W(L"\x00e9t\x00e9"), END};
/* Null text arguments become zero words. */
static const Word null_words[] = {V(0), V(0), END};

typedef StdcomFormatStatus (*RecordCase)(StdcomFormatRecord *, StdcomFormatProblem *);

static void check_words(const char *name, RecordCase record_case, const Word *expected)
{
  StdcomFormatRecord record = {0};
  StdcomFormatArguments arguments;
  size_t i;
  /* Recording and building both run with a null problem. */
  int good = record_case(&record, NULL) == OK &&
             stdcom_format_arguments(&arguments, record.bytes, record.size, NULL) == OK;
  for (i = 0; good && expected[i].kind; i++) {
    StdcomFormatWord word = arguments.words[i];
    /* Expecting more words than were built ends the check with a failure. */
    if (i >= arguments.count) good = 0;
    else if (expected[i].kind == 'v') good = (uint64_t) word == expected[i].value;
    else if (expected[i].kind == 't') good = word && strcmp((const char *) word, expected[i].text) == 0;
    else good = word && wcscmp((const wchar_t *) word, expected[i].wide) == 0;
    if (!good) fail("%s: word %u is %llx", name, (unsigned) i, (unsigned long long) word);
  }
  /* Expecting fewer words than were built is caught here by the count. */
  if (good && arguments.count != i) fail("%s: %u words, expected %u", name, (unsigned) arguments.count, (unsigned) i);
  else if (good) printf("ok: %s: the %u-bit words\n", name, BITS);
  stdcom_format_record_free(&record);
}

/* --- Records that break the rules ------------------------------------------- */

typedef struct Damage {
  const char *name;
  size_t offset;      /* of the byte changed */
  unsigned char byte;
  size_t size;        /* of the record handed over */
  /* The item that the refusal must name; 0 for a size that is refused before any item. */
  unsigned argument;
} Damage;

/* Each entry changes one byte of a copy of exact_record, or hands over fewer bytes, and must get
   STDCOM_FORMAT_BAD_RECORD naming its argument. */
static const Damage damages[] = {
  {"a size that is no multiple of 8", 0, 0x01, 12, 0},
  {"a payload beyond the end", 4, 0xf0, sizeof exact_record, 1},
  {"an unknown kind", 16, 0x09, sizeof exact_record, 2},
  {"a narrow string without its 0", 42, 'c', sizeof exact_record, 3},
  {"a wide string of an odd size", 52, 0x03, sizeof exact_record, 4},
  {"an int32 of 8 bytes", 4, 0x08, sizeof exact_record, 1},
  {"flags on an int32", 1, 0x01, sizeof exact_record, 1},
  {"a null string with a payload", 33, 0x02, sizeof exact_record, 3},
  {"a pointer with the signed flag", 81, 0x01, sizeof exact_record, 6},
};

static void check_damaged_records(void)
{
  static uint64_t storage[sizeof exact_record / 8 + 1]; /* 8-aligned, as COM's buffers are */
  /* The one spare uint64 of storage leaves room for the copy at buffer + 1 below. */
  unsigned char *buffer = (unsigned char *) storage;
  StdcomFormatArguments arguments;
  StdcomFormatProblem problem;
  StdcomFormatStatus status;
  size_t i;

  for (i = 0; i < sizeof damages / sizeof damages[0]; i++) {
    const Damage *d = &damages[i];
    /* A fresh copy for each entry, so exactly one byte differs from the good record. */
    memcpy(buffer, exact_record, sizeof exact_record);
    buffer[d->offset] = d->byte;
    status = stdcom_format_arguments(&arguments, buffer, d->size, &problem);
    if (status != STDCOM_FORMAT_BAD_RECORD || problem.argument != d->argument) {
      fail("%s: status %d at argument %u", d->name, (int) status, problem.argument);
    } else {
      printf("ok: refused: %s\n", d->name);
    }
  }
  /* A wide string at an odd address could not be read as wchar_t. */
  memcpy(buffer + 1, exact_record, sizeof exact_record);
  /* The refusal must name item 4, the wide string, as in the odd-size entry. */
  status = stdcom_format_arguments(&arguments, buffer + 1, sizeof exact_record, &problem);
  if (status != STDCOM_FORMAT_BAD_RECORD || problem.argument != 4) {
    fail("a record at an odd address: status %d", (int) status);
  } else {
    printf("ok: refused: a wide string at an odd address\n");
  }
  /* A null record of size 0 counts as a valid empty record. */
  status = stdcom_format_arguments(&arguments, NULL, 0, &problem);
  if (status != OK || arguments.count != 0) fail("an empty record: status %d", (int) status);
  else printf("ok: an empty record gives no words\n");
}

/* --- What the caller is told --------------------------------------------- */

static void check_texts(void)
{
  /* Each status with its argument and conversion, the line that stdcom_format_describe must write
     and the error code that stdcom_format_error must give. */
  static const struct {
    StdcomFormatStatus status;
    unsigned argument;
    const char *conversion;
    unsigned long error;
    const char *line;
  } texts[] = {
    {STDCOM_FORMAT_REFUSED, 3, "%n", ERROR_INVALID_PARAMETER,
     "fmtdll_format: conversion \"%n\" of the format is refused; the call is not made"},
    {STDCOM_FORMAT_UNKNOWN, 2, "%q", ERROR_INVALID_PARAMETER,
     "fmtdll_format: conversion \"%q\" of the format is not known; the call is not made"},
    {STDCOM_FORMAT_TOO_MANY, 65, "%d", ERROR_INVALID_PARAMETER,
     "fmtdll_format: the format's arguments need more than 64 words; the call is not made"},
    {STDCOM_FORMAT_TOO_WIDE, 2, "%zu", ERROR_ARITHMETIC_OVERFLOW,
     "fmtdll_format: argument 2 (\"%zu\") does not fit the DLL's 32 bits; the call is not made"},
    {STDCOM_FORMAT_BAD_RECORD, 4, "", ERROR_INVALID_DATA,
     "fmtdll_format: the record of the format's arguments is damaged at argument 4; the call is not made"},
    {STDCOM_FORMAT_NO_MEMORY, 1, "%s", ERROR_NOT_ENOUGH_MEMORY,
     "fmtdll_format: no memory for the format's arguments; the call is not made"},
  };
  size_t i;
  char line[256];
  for (i = 0; i < sizeof texts / sizeof texts[0]; i++) {
    StdcomFormatProblem problem;
    /* Only the fields that the texts use are set. */
    problem.status = texts[i].status;
    problem.argument = texts[i].argument;
    strcpy(problem.conversion, texts[i].conversion);
    stdcom_format_describe(&problem, "fmtdll_format", line, sizeof line);
    if (strcmp(line, texts[i].line) != 0) fail("line \"%s\"", line);
    else if (stdcom_format_error(texts[i].status) != texts[i].error) fail("error %lu: %s", texts[i].error, line);
    else printf("ok: %s\n", line);
  }
  /* A line longer than the room is cut, and ends. */
  {
    StdcomFormatProblem problem = {STDCOM_FORMAT_REFUSED, 1, "%n"};
    /* A room of 10 keeps 9 characters plus the terminating 0. */
    stdcom_format_describe(&problem, "fmtdll_format", line, 10);
    if (strcmp(line, "fmtdll_fo") != 0) fail("a cut line: \"%s\"", line);
  }
}

/* --- Records of the other bitness ------------------------------------------- */

static int write_records(const char *path)
{
  /* Two uint32 header words, the magic and this BITS, then for each case its index, its recorded
     status and its record size as three uint32, followed by the record's bytes when the size is
     not 0. */
  FILE *file = fopen(path, "wb");
  uint32_t header[2] = {0x52465754u, BITS}; /* "TWFR" */
  size_t i;
  if (!file) return 0;
  fwrite(header, sizeof header, 1, file);
  for (i = 0; i < CASE_COUNT; i++) {
    StdcomFormatRecord record = {0};
    uint32_t fields[3];
    fields[0] = (uint32_t) i;
    /* The status is written for refused cases too, so the replaying side can check it against its
       own table. */
    fields[1] = (uint32_t) cases[i].record(&record, NULL);
    fields[2] = (uint32_t) record.size;
    fwrite(fields, sizeof fields, 1, file);
    if (record.size) fwrite(record.bytes, record.size, 1, file);
    stdcom_format_record_free(&record);
  }
  /* fclose's result also reports a buffered write that failed. */
  return fclose(file) == 0;
}

/* The bytes are those of either bitness, but for values of the caller's width. */
static int same_as_own_record(const Case *c, const unsigned char *bytes, size_t size)
{
  StdcomFormatRecord record = {0};
  int same;
  /* The case is recorded again in this process; the status is not needed, only the bytes. */
  c->record(&record, NULL);
  same = record.size == size && (!size || memcmp(record.bytes, bytes, size) == 0);
  stdcom_format_record_free(&record);
  return same;
}

static void replay_records(const char *path)
{
  FILE *file = fopen(path, "rb");
  uint32_t header[2], fields[3];
  size_t replayed = 0;
  /* Only the magic is checked; header[1] is the writer's bitness and is passed on as caller_bits. */
  if (!file || fread(header, sizeof header, 1, file) != 1 || header[0] != 0x52465754u) {
    fail("no records in %s", path);
    if (file) fclose(file);
    return;
  }
  while (fread(fields, sizeof fields, 1, file) == 1) {
    const Case *c = fields[0] < CASE_COUNT ? &cases[fields[0]] : NULL;
    /* One byte more, so that a size of 0 still asks malloc for a block. */
    unsigned char *bytes = (unsigned char *) malloc(fields[2] + 1);
    /* An index outside the table, no memory or a short read stops the replay. */
    if (!c || !bytes || (fields[2] && fread(bytes, fields[2], 1, file) != 1)) {
      fail("record %u of %s is cut", (unsigned) fields[0], path);
      free(bytes);
      break;
    }
    if (fields[1] != (uint32_t) c->recorded) {
      fail("%s: the %u-bit caller recorded status %u", c->name, (unsigned) header[1], (unsigned) fields[1]);
    } else if (!c->caller_width && !same_as_own_record(c, bytes, fields[2])) {
      fail("%s: the %u-bit caller's record differs from this one's", c->name, (unsigned) header[1]);
    } else if (fields[1] == OK) {
      call_through_words(c, bytes, fields[2], header[1]);
    }
    free(bytes);
    replayed++;
  }
  fclose(file);
  /* Every case must come back exactly once, so both programs need the same table. */
  if (replayed != CASE_COUNT) fail("%u of %u records replayed", (unsigned) replayed, (unsigned) CASE_COUNT);
}

/* --- Set-up ------------------------------------------------------------------ */

static int load_functions(void)
{
  /* GetModuleHandleA finds msvcrt.dll only if this process already has it loaded; it does not load
     it. */
  HMODULE crt = GetModuleHandleA("msvcrt.dll");
  HMODULE dll = LoadLibraryA("format_dll.dll");
  HMODULE gpgrt;
  if (!crt || !dll) return 0;
  crt_snprintf = (FormatFunction) (void (*)(void)) GetProcAddress(crt, "_snprintf");
  crt_vsnprintf = (VformatFunction) (void (*)(void)) GetProcAddress(crt, "_vsnprintf");
  dll_format = (FormatFunction) (void (*)(void)) GetProcAddress(dll, "fmtdll_format");
  dll_vformat = (VformatFunction) (void (*)(void)) GetProcAddress(dll, "fmtdll_vformat");
  dll_scaled = (ScaledFunction) (void (*)(void)) GetProcAddress(dll, "fmtdll_scaled");
  dll_text = (TextFunction) (void (*)(void)) GetProcAddress(dll, "fmtdll_text");
  /* libgpg-error is optional, but when it loads, both of its functions must be found. */
  if ((gpgrt = LoadLibraryA("libgpg-error-0.dll")) != NULL) {
    gpgrt_snprintf = (FormatFunction) (void (*)(void)) GetProcAddress(gpgrt, "gpgrt_snprintf");
    gpgrt_vsnprintf = (VformatFunction) (void (*)(void)) GetProcAddress(gpgrt, "gpgrt_vsnprintf");
    if (!gpgrt_snprintf || !gpgrt_vsnprintf) return 0;
  }
  return crt_snprintf && crt_vsnprintf && dll_format && dll_vformat && dll_scaled && dll_text;
}

/* "abc" at the very end of a readable page: reading one byte further faults. */
static int make_page_tail(void)
{
  SYSTEM_INFO system;
  char *pages;
  DWORD old;
  GetSystemInfo(&system);
  /* Two pages: the first stays readable, and the second loses all access. */
  pages = (char *) VirtualAlloc(NULL, 2 * system.dwPageSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!pages || !VirtualProtect(pages + system.dwPageSize, system.dwPageSize, PAGE_NOACCESS, &old)) return 0;
  /* "abc" fills the last three bytes of the readable page with no 0 after it, so the unterminated
     case passes only if %.3s and its kin read no further than the precision. */
  memcpy(pages + system.dwPageSize - 3, "abc", 3);
  page_tail = pages + system.dwPageSize - 3;
  return 1;
}

int main(int argc, char **argv)
{
  const char *mode = argc > 1 ? argv[1] : "";
  /* Both are needed before any mode, since check and replay make the direct calls and every mode
     records the unterminated case from page_tail. */
  if (!load_functions() || !make_page_tail()) {
    printf("FAIL: msvcrt.dll, format_dll.dll or the guard page missing\n");
    return 2;
  }
  printf("%s\n", gpgrt_snprintf ? "with libgpg-error's gpgrt_snprintf" : "without libgpg-error-0.dll");
  if (strcmp(mode, "check") == 0) {
    check_cases();
    check_empty_records();
    check_exact_record();
    /* mixed_record and the other recording functions come from the CALLS lines, and the expected
       words depend on BITS. */
    check_words("mixed", mixed_record, BITS == 32 ? mixed_32 : mixed_64);
    check_words("pointer_width", pointer_width_record, BITS == 32 ? pointer_width_32 : pointer_width_64);
    check_words("stars", stars_record, BITS == 32 ? stars_32 : stars_64);
    check_words("wide", wide_record, wide_words);
    check_words("null_strings", null_strings_record, null_words);
    check_damaged_records();
    check_texts();
  } else if (strcmp(mode, "record") == 0 && argc == 3) {
    if (!write_records(argv[2])) fail("cannot write %s", argv[2]);
  } else if (strcmp(mode, "replay") == 0 && argc == 3) {
    replay_records(argv[2]);
  } else if (strcmp(mode, "report") == 0) {
    StdcomFormatRecord record = {0};
    StdcomFormatProblem problem;
    /* count_record is the REFUSED case for %n, so problem holds a refusal to report. */
    count_record(&record, &problem);
    /* The number stdcom_format_report returns is printed for the test script. */
    printf("last error %lu\n", stdcom_format_report(&problem, "fmtdll_format"));
    stdcom_format_record_free(&record);
  } else {
    printf("usage: format_test check | record <file> | replay <file> | report\n");
    return 2;
  }
  /* One summary line for every mode; the failure count also decides the exit status. */
  printf("%u-bit %s: %d failure(s)\n", BITS, mode, failures);
  return failures ? 1 : 0;
}
