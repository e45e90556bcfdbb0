/* The caller's half of a printf-style call: the format walked, each
   argument taken with the type its conversion names, into a record that
   reads the same in a process of either bitness (see com_format.h). */
#include "com_format.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

/* These values must equal com_format_arguments.c's, which reads the same bytes. */
#define ITEM_HEADER_SIZE 8
#define ITEM_ALIGNMENT 8
/* Also the size of the buffer that stdcom_format_record allocates for a record with no items. */
#define INITIAL_CAPACITY 256

/* One conversion as the walker read it. */
typedef struct Conversion {
  const char *start;                   /* its '%' */
  StdcomFormatModifier modifier;
  char letter;
  /* Set from digits or from a non-negative `*` value. It bounds how far a string is read. */
  int precision;                       /* -1: none */
} Conversion;

/* Shared by the whole walk. Every helper advances the same va_list copy through arguments, and
   items counts the items appended so far, `*` items included. */
typedef struct Walk {
  StdcomFormatRecord *record;
  va_list *arguments;
  unsigned items;
  StdcomFormatProblem *problem;
} Walk;

/* Copies the conversion text from start to end, cut to 31 characters. The argument is items + 1
   because the failing conversion's own value has not been appended: for "%*n" the star item is
   already there, so argument 2 is named. */
static StdcomFormatStatus fail(Walk *walk, StdcomFormatStatus status, const char *start, const char *end)
{
  if (walk->problem) {
    size_t length = (size_t) (end - start);
    if (length > sizeof walk->problem->conversion - 1) length = sizeof walk->problem->conversion - 1;
    walk->problem->status = status;
    walk->problem->argument = walk->items + 1;
    memcpy(walk->problem->conversion, start, length);
    walk->problem->conversion[length] = 0;
  }
  return status;
}

/* Adds an item with room for payload_size bytes, which it returns. */
static unsigned char *append_item(Walk *walk, StdcomFormatKind kind, unsigned flags, const Conversion *conversion,
                                  size_t payload_size)
{
  StdcomFormatRecord *record = walk->record;
  /* Rounds the payload up to the alignment: 0 stays 0, 5 becomes 8, 9 becomes 16. */
  size_t padded = (payload_size + ITEM_ALIGNMENT - 1) / ITEM_ALIGNMENT * ITEM_ALIGNMENT;
  size_t needed;
  uint32_t size32 = (uint32_t) payload_size;
  unsigned char *item;

  /* Keeps the payload size within the header's 32-bit field with room to round up, and keeps
     needed from wrapping around size_t. */
  if (payload_size > 0xffffff00u || record->size > (size_t) -1 - ITEM_HEADER_SIZE - padded) return NULL;
  needed = record->size + ITEM_HEADER_SIZE + padded;
  if (needed > record->capacity) {
    size_t capacity = record->capacity ? record->capacity : INITIAL_CAPACITY;
    unsigned char *bytes;
    while (capacity < needed) capacity = capacity > (size_t) -1 / 2 ? needed : capacity * 2;
    bytes = (unsigned char *) realloc(record->bytes, capacity);
    /* On failure realloc leaves the old buffer in place, so the items already written stay intact
       for stdcom_format_record_free. */
    if (!bytes) return NULL;
    record->bytes = bytes;
    record->capacity = capacity;
  }
  item = record->bytes + record->size;
  /* Zeroing supplies the padding bytes and each string's terminating 0, since the string helpers
     copy only the characters. */
  memset(item, 0, ITEM_HEADER_SIZE + padded);
  item[0] = (unsigned char) kind;
  item[1] = (unsigned char) flags;
  item[2] = (unsigned char) conversion->modifier;
  item[3] = (unsigned char) conversion->letter;
  /* The payload size is stored little-endian byte by byte, independent of the host's integer
     layout. */
  item[4] = (unsigned char) size32;
  item[5] = (unsigned char) (size32 >> 8);
  item[6] = (unsigned char) (size32 >> 16);
  item[7] = (unsigned char) (size32 >> 24);
  record->size = needed;
  walk->items++;
  return item + ITEM_HEADER_SIZE;
}

static void put_le(unsigned char *payload, uint64_t value, size_t bytes)
{
  size_t i;
  /* Lowest byte first: 0x0201 written as 2 bytes gives 01 02. */
  for (i = 0; i < bytes; i++) payload[i] = (unsigned char) (value >> (8 * i));
}

static StdcomFormatStatus add_number(Walk *walk, StdcomFormatKind kind, unsigned flags, const Conversion *conversion,
                                     uint64_t value)
{
  /* Only INT32 has a 4-byte payload; every other numeric kind has 8. */
  size_t bytes = kind == STDCOM_FORMAT_INT32 ? 4 : 8;
  unsigned char *payload = append_item(walk, kind, flags, conversion, bytes);
  if (!payload) return STDCOM_FORMAT_NO_MEMORY;
  put_le(payload, value, bytes);
  return STDCOM_FORMAT_OK;
}

static StdcomFormatStatus add_string(Walk *walk, const Conversion *conversion, const char *text)
{
  size_t length;
  unsigned char *payload;
  /* A null pointer becomes the NULL flag with no payload, so no bytes are read through it. */
  if (!text) {
    return append_item(walk, STDCOM_FORMAT_STRING, STDCOM_FORMAT_NULL, conversion, 0) ? STDCOM_FORMAT_OK
                                                                                      : STDCOM_FORMAT_NO_MEMORY;
  }
  if (conversion->precision < 0) {
    length = strlen(text);
  } else {
    /* printf reads no further than the precision; the bytes after may not exist. */
    const char *end = (const char *) memchr(text, 0, (size_t) conversion->precision);
    /* memchr looks no further than the precision. With precision 3, "ab" gives length 2, and
       "abcdef" gives 3 with no 0 read at all; the copy's 0 comes from append_item's zeroing. */
    length = end ? (size_t) (end - text) : (size_t) conversion->precision;
  }
  payload = append_item(walk, STDCOM_FORMAT_STRING, 0, conversion, length + 1);
  if (!payload) return STDCOM_FORMAT_NO_MEMORY;
  memcpy(payload, text, length);
  return STDCOM_FORMAT_OK;
}

static StdcomFormatStatus add_wide_string(Walk *walk, const Conversion *conversion, const wchar_t *text)
{
  size_t length = 0, i;
  unsigned char *payload;
  if (!text) {
    return append_item(walk, STDCOM_FORMAT_WSTRING, STDCOM_FORMAT_NULL, conversion, 0) ? STDCOM_FORMAT_OK
                                                                                       : STDCOM_FORMAT_NO_MEMORY;
  }
  while (text[length] && (conversion->precision < 0 || length < (size_t) conversion->precision)) length++;
  /* Keeps (length + 1) * 2 from wrapping around size_t. */
  if (length > ((size_t) -1) / 2 - 1) return STDCOM_FORMAT_NO_MEMORY;
  payload = append_item(walk, STDCOM_FORMAT_WSTRING, 0, conversion, (length + 1) * 2);
  if (!payload) return STDCOM_FORMAT_NO_MEMORY;
  /* On Windows a wchar_t is one UTF-16 unit. */
  for (i = 0; i < length; i++) put_le(payload + 2 * i, (uint64_t) (uint16_t) text[i], 2);
  return STDCOM_FORMAT_OK;
}

static StdcomFormatModifier read_modifier(const char **cursor)
{
  const char *p = *cursor;
  StdcomFormatModifier modifier = STDCOM_FORMAT_NO_MODIFIER;
  size_t length = 1;
  switch (p[0]) {
  case 'h':
    modifier = p[1] == 'h' ? STDCOM_FORMAT_HH : STDCOM_FORMAT_H;
    length = p[1] == 'h' ? 2 : 1;
    break;
  case 'l':
    modifier = p[1] == 'l' ? STDCOM_FORMAT_LL : STDCOM_FORMAT_L;
    length = p[1] == 'l' ? 2 : 1;
    break;
  case 'j': modifier = STDCOM_FORMAT_J; break;
  case 'z': modifier = STDCOM_FORMAT_Z; break;
  case 't': modifier = STDCOM_FORMAT_T; break;
  case 'L': modifier = STDCOM_FORMAT_CAPITAL_L; break;
  case 'w': modifier = STDCOM_FORMAT_W; break;
  case 'I':
    if (p[1] == '3' && p[2] == '2') {
      modifier = STDCOM_FORMAT_I32;
      length = 3;
    } else if (p[1] == '6' && p[2] == '4') {
      modifier = STDCOM_FORMAT_I64;
      length = 3;
    } else {
      modifier = STDCOM_FORMAT_I;
    }
    break;
  default:
    length = 0;
    break;
  }
  *cursor = p + length;
  return modifier;
}

/* An integer conversion (d i o u x X): the argument's type follows the
   modifier alone; the letter says how a pointer-width value extends. */
static StdcomFormatStatus take_integer(Walk *walk, const Conversion *c)
{
  va_list *ap = walk->arguments;
  /* The sign matters only for pointer-width values, which the server checks against 32 bits by it. */
  const int is_signed = c->letter == 'd' || c->letter == 'i';
  switch (c->modifier) {
  case STDCOM_FORMAT_NO_MODIFIER:
  case STDCOM_FORMAT_HH:
  case STDCOM_FORMAT_H:
  case STDCOM_FORMAT_I32:
    /* Values for %hhd and %hd arrive promoted to int, so all four cases take an int and record 32
       bits. */
    return add_number(walk, STDCOM_FORMAT_INT32, 0, c, (uint32_t) va_arg(*ap, int));
  case STDCOM_FORMAT_L:
    /* long has 4 bytes on Windows, so this branch is taken there; the INT64 branch serves a wider
       long. */
    if (sizeof(long) == 4) return add_number(walk, STDCOM_FORMAT_INT32, 0, c, (uint32_t) va_arg(*ap, long));
    return add_number(walk, STDCOM_FORMAT_INT64, 0, c, (uint64_t) va_arg(*ap, long));
  case STDCOM_FORMAT_LL:
  case STDCOM_FORMAT_I64:
    return add_number(walk, STDCOM_FORMAT_INT64, 0, c, (uint64_t) va_arg(*ap, long long));
  case STDCOM_FORMAT_J:
    return add_number(walk, STDCOM_FORMAT_INT64, 0, c, (uint64_t) va_arg(*ap, intmax_t));
  case STDCOM_FORMAT_Z:
  case STDCOM_FORMAT_T:
  case STDCOM_FORMAT_I:
    /* size_t and ptrdiff_t have the pointer's width on Windows. */
    if (is_signed) {
      /* The value is sign-extended, so -1 from a 32-bit caller becomes all 64 bits set. The SIGNED
         flag lets a 32-bit server accept it. */
      return add_number(walk, STDCOM_FORMAT_SIZE, STDCOM_FORMAT_SIGNED, c,
                        (uint64_t) (int64_t) va_arg(*ap, ptrdiff_t));
    }
    /* An unsigned value is zero-extended to 64 bits. */
    return add_number(walk, STDCOM_FORMAT_SIZE, 0, c, (uint64_t) va_arg(*ap, size_t));
  default:
    /* For example %wd or %ld with other modifiers: the argument's type would be a guess. */
    return STDCOM_FORMAT_UNKNOWN;
  }
}

/* Takes the argument of one conversion, whose letter and modifier are read. */
static StdcomFormatStatus take_argument(Walk *walk, const Conversion *c)
{
  va_list *ap = walk->arguments;
  const StdcomFormatModifier m = c->modifier;
  const int plain_or_h = m == STDCOM_FORMAT_NO_MODIFIER || m == STDCOM_FORMAT_H;
  /* The l and w modifiers both select a wide character or string. */
  const int wide = m == STDCOM_FORMAT_L || m == STDCOM_FORMAT_W;

  /* The letter is checked before its modifier. The !c->letter test is needed because strchr would
     match a 0 letter, that is, a % at the end, against the list's own terminator. */
  if (!c->letter || !strchr("diouxXcCsSpeEfFgGaAn%", c->letter)) return STDCOM_FORMAT_UNKNOWN;
  /* long double has the width the DLL's compiler gives it. */
  if (m == STDCOM_FORMAT_CAPITAL_L) return STDCOM_FORMAT_REFUSED;
  switch (c->letter) {
  case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
    return take_integer(walk, c);
  case 'c': case 'C':
    /* char and wint_t both arrive promoted to int. */
    if (!plain_or_h && !wide) break;
    /* %c, %hc, %lc, %wc and %C all take an int. */
    return add_number(walk, STDCOM_FORMAT_INT32, 0, c, (uint32_t) va_arg(*ap, int));
  case 's':
    if (plain_or_h) return add_string(walk, c, va_arg(*ap, const char *));
    if (wide) return add_wide_string(walk, c, va_arg(*ap, const wchar_t *));
    break;
  case 'S':
    /* In a narrow format %S is the wide string, %hS the narrow one. */
    if (m == STDCOM_FORMAT_H) return add_string(walk, c, va_arg(*ap, const char *));
    /* %S, %lS and %wS are wide strings. */
    if (m == STDCOM_FORMAT_NO_MODIFIER || wide) return add_wide_string(walk, c, va_arg(*ap, const wchar_t *));
    break;
  case 'p':
    /* Only a plain %p is known; %hp and the like fail as unknown. */
    if (m != STDCOM_FORMAT_NO_MODIFIER) break;
    return add_number(walk, STDCOM_FORMAT_POINTER, 0, c, (uint64_t) (uintptr_t) va_arg(*ap, void *));
  case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
    /* %lf is the same double as %f; %llf and %hf fail as unknown. */
    if (m != STDCOM_FORMAT_NO_MODIFIER && m != STDCOM_FORMAT_L) break;
    {
      double value = va_arg(*ap, double);
      uint64_t bits;
      /* The double's bits are copied unchanged, so the DLL sees exactly the value the caller
         passed. */
      memcpy(&bits, &value, sizeof bits);
      return add_number(walk, STDCOM_FORMAT_DOUBLE, 0, c, bits);
    }
  case 'n':
    return STDCOM_FORMAT_REFUSED;
  case '%':
    /* %% takes no argument and adds no item. */
    if (m == STDCOM_FORMAT_NO_MODIFIER) return STDCOM_FORMAT_OK;
    break;
  default:
    break;
  }
  return STDCOM_FORMAT_UNKNOWN;
}

/* A width or precision given as `*`: an int argument of its own. */
static StdcomFormatStatus take_star(Walk *walk, const char *start, int *value)
{
  Conversion star;
  star.start = start;
  star.modifier = STDCOM_FORMAT_NO_MODIFIER;
  star.letter = '*';
  star.precision = -1;
  /* The limit is checked before va_arg, so no argument is read once the record is full. */
  if (walk->items >= STDCOM_FORMAT_MAX_WORDS) return STDCOM_FORMAT_TOO_MANY;
  *value = va_arg(*walk->arguments, int);
  /* The int's bits are kept: a width of -5 is stored as 0xFFFFFFFB, which the DLL reads back as
     -5. */
  return add_number(walk, STDCOM_FORMAT_INT32, 0, &star, (uint32_t) *value);
}

static int is_digit(char c)
{
  return c >= '0' && c <= '9';
}

/* Reads one conversion from its '%' and takes its arguments; *cursor ends
   after it. */
static StdcomFormatStatus walk_conversion(Walk *walk, const char **cursor)
{
  const char *p = *cursor + 1;
  Conversion c;
  StdcomFormatStatus status;
  int star_value;

  c.start = *cursor;
  c.precision = -1;
  /* %1$d: the arguments are not taken in order. */
  if (is_digit(*p) && *p != '0') {
    const char *q = p;
    while (is_digit(*q)) q++;
    if (*q == '$') return fail(walk, STDCOM_FORMAT_REFUSED, c.start, q + 1);
  }
  while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0' || *p == '\'') p++;
  if (*p == '*') {
    /* "*1$" takes the width from a numbered argument, which is positional and refused. */
    if (is_digit(p[1])) return fail(walk, STDCOM_FORMAT_REFUSED, c.start, p + 2);
    if ((status = take_star(walk, c.start, &star_value)) != STDCOM_FORMAT_OK) return fail(walk, status, c.start, p + 1);
    p++;
  } else {
    while (is_digit(*p)) p++;
  }
  if (*p == '.') {
    p++;
    if (*p == '*') {
      if (is_digit(p[1])) return fail(walk, STDCOM_FORMAT_REFUSED, c.start, p + 2);
      if ((status = take_star(walk, c.start, &star_value)) != STDCOM_FORMAT_OK) {
        return fail(walk, status, c.start, p + 1);
      }
      /* A negative precision counts as none. */
      c.precision = star_value < 0 ? -1 : star_value;
      p++;
    } else {
      long precision = 0;
      while (is_digit(*p)) {
        /* Digits stop accumulating once the next would pass 0x7fffffff, so the cast to int cannot
           overflow. */
        if (precision < 0x7fffffffL / 10) precision = precision * 10 + (*p - '0');
        p++;
      }
      c.precision = (int) precision;
    }
  }
  c.modifier = read_modifier(&p);
  c.letter = *p;
  /* A format ending after the modifier leaves p on its 0. take_argument then fails on the empty
     letter. */
  if (c.letter) p++;
  /* %% is exempt because it takes no argument. */
  if (c.letter != '%' && walk->items >= STDCOM_FORMAT_MAX_WORDS) return fail(walk, STDCOM_FORMAT_TOO_MANY, c.start, p);
  if ((status = take_argument(walk, &c)) != STDCOM_FORMAT_OK) return fail(walk, status, c.start, p);
  *cursor = p;
  return STDCOM_FORMAT_OK;
}

StdcomFormatStatus stdcom_format_record(StdcomFormatRecord *record, const char *format, va_list arguments,
                                        StdcomFormatProblem *problem)
{
  Walk walk;
  const char *p = format;
  va_list ap;

  walk.record = record;
  walk.items = 0;
  walk.problem = problem;
  /* Cleared so that success leaves status OK, argument 0 and an empty conversion. */
  if (problem) memset(problem, 0, sizeof *problem);
  /* Never a null buffer, not even for no items: an [in, size_is()]
     parameter of the interface may not be null. */
  if (!record->bytes) {
    /* Allocated even for no items, so a null format or a format without conversions still yields a
       buffer. */
    record->bytes = (unsigned char *) malloc(INITIAL_CAPACITY);
    if (!record->bytes) {
      if (problem) problem->status = STDCOM_FORMAT_NO_MEMORY;
      return STDCOM_FORMAT_NO_MEMORY;
    }
    record->capacity = INITIAL_CAPACITY;
  }
  if (!format) return STDCOM_FORMAT_OK;
  /* The walk advances this copy, leaving the caller's va_list where it was. */
  va_copy(ap, arguments);
  walk.arguments = &ap;
  while (*p) {
    StdcomFormatStatus status;
    /* Text outside conversions is skipped byte by byte. */
    if (*p != '%') {
      p++;
      continue;
    }
    if ((status = walk_conversion(&walk, &p)) != STDCOM_FORMAT_OK) {
      va_end(ap);
      return status;
    }
  }
  va_end(ap);
  return STDCOM_FORMAT_OK;
}

void stdcom_format_record_free(StdcomFormatRecord *record)
{
  /* After this the record is as {0} again and can be passed to stdcom_format_record anew;
     stdcom_format_record appends after the existing size rather than resetting it. */
  free(record->bytes);
  record->bytes = NULL;
  record->size = 0;
  record->capacity = 0;
}
