/* The DLL's half of a printf-style call: the record from the caller's
   process turned into the argument words of this process's bitness (see
   com_format.h). The record comes from another process, so every item is
   checked before it is used. */
#include "com_format.h"

#include <string.h>

/* Both header size and alignment must equal the values in com_format_record.c, because both sides
   walk the same bytes. */
#define ITEM_HEADER_SIZE 8
#define ITEM_ALIGNMENT 8

/* Carries the state that every helper shares: where words are pushed, and where a failure is
   described. The problem pointer may be NULL. */
typedef struct Layout {
  StdcomFormatArguments *arguments;
  StdcomFormatProblem *problem;
} Layout;

/* The conversion of a failing item as far as the record tells it: its
   modifier and letter, without flags, width and precision. */
static StdcomFormatStatus fail(Layout *layout, StdcomFormatStatus status, unsigned argument, const unsigned char *item)
{
  static const char *const modifiers[] = {"", "hh", "h", "l", "ll", "j", "z", "t", "L", "w", "I", "I32", "I64"};
  StdcomFormatProblem *problem = layout->problem;
  if (!problem) return status;
  problem->status = status;
  problem->argument = argument;
  problem->conversion[0] = 0;
  /* The record comes from another process, so the modifier index is range-checked and only a
     printable non-space letter is copied. Otherwise the conversion stays empty. For example,
     modifier 4 with letter 'd' gives "%lld". */
  if (item && item[2] < sizeof modifiers / sizeof modifiers[0] && item[3] > ' ' && item[3] < 0x7f) {
    size_t length = strlen(modifiers[item[2]]);
    problem->conversion[0] = '%';
    memcpy(problem->conversion + 1, modifiers[item[2]], length);
    problem->conversion[1 + length] = (char) item[3];
    problem->conversion[2 + length] = 0;
  }
  return status;
}

static uint64_t get_le(const unsigned char *payload, size_t bytes)
{
  uint64_t value = 0;
  size_t i;
  /* Reads from the highest byte down, so payload[0] ends up lowest: bytes 01 02 00 00 give 0x201. */
  for (i = bytes; i > 0; i--) value = value << 8 | payload[i - 1];
  return value;
}

static int push(Layout *layout, StdcomFormatWord word)
{
  StdcomFormatArguments *arguments = layout->arguments;
  /* A 65th word is refused instead of being written past words[]. The caller turns that into
     STDCOM_FORMAT_TOO_MANY. */
  if (arguments->count >= STDCOM_FORMAT_MAX_WORDS) return 0;
  arguments->words[arguments->count++] = word;
  return 1;
}

/* A 64-bit value: two words, low half first, where a word has 32 bits. */
static int push_64(Layout *layout, uint64_t value)
{
  if (sizeof(StdcomFormatWord) == 8) return push(layout, (StdcomFormatWord) value);
  /* On x86 both halves must fit. 0x0000000100000002 pushes 2, then 1. If only the low half fits,
     the result is 0 and the item counts as too many. */
  return push(layout, (StdcomFormatWord) (value & 0xffffffffu)) && push(layout, (StdcomFormatWord) (value >> 32));
}

/* Whether a SIZE or POINTER value keeps its meaning at this pointer width. */
static int fits_pointer_width(uint64_t value, int is_signed)
{
  if (sizeof(StdcomFormatWord) == 8) return 1;
  /* A signed value must lie in the int32 range: all 64 bits set (-1) fits, but 0x80000000 does
     not. An unsigned value must have no bits above bit 31. */
  if (is_signed) return (int64_t) value >= INT32_MIN && (int64_t) value <= INT32_MAX;
  return value <= UINT32_MAX;
}

static int ends_in_zero(const unsigned char *payload, uint32_t size, size_t unit)
{
  size_t i;
  /* The payload must be whole units ending in a zero unit. A wide payload of 6 bytes "A 0 B 0 0 0"
     passes; 5 bytes, or an odd unit count, fails. */
  if (size < unit || size % unit != 0) return 0;
  for (i = size - unit; i < size; i++) {
    if (payload[i]) return 0;
  }
  return 1;
}

StdcomFormatStatus stdcom_format_arguments(StdcomFormatArguments *arguments, const unsigned char *record,
                                           size_t size, StdcomFormatProblem *problem)
{
  Layout layout;
  size_t offset = 0;
  unsigned argument = 0;

  /* Clearing first keeps every word after count at zero, as the header promises, since the call
     passes all STDCOM_FORMAT_MAX_WORDS words. */
  memset(arguments, 0, sizeof *arguments);
  if (problem) memset(problem, 0, sizeof *problem);
  layout.arguments = arguments;
  layout.problem = problem;
  /* Because size and every item's offset are multiples of 8, each remaining slice holds at least a
     full header. */
  if (size % ITEM_ALIGNMENT != 0 || (size && !record)) return fail(&layout, STDCOM_FORMAT_BAD_RECORD, 0, NULL);
  while (offset < size) {
    const unsigned char *item = record + offset;
    const unsigned char *payload = item + ITEM_HEADER_SIZE;
    const unsigned flags = item[1];
    uint32_t payload_size;
    uint64_t value;
    int pushed;

    argument++;
    if (size - offset < ITEM_HEADER_SIZE) return fail(&layout, STDCOM_FORMAT_BAD_RECORD, argument, NULL);
    payload_size = (uint32_t) get_le(item + 4, 4);
    /* The payload must fit in what remains after the header. Since that remainder is a multiple of
       8, the padded payload fits too, and offset never passes size. With 16 bytes left, a payload
       of 8 passes but 9 fails. */
    if (payload_size > size - offset - ITEM_HEADER_SIZE) return fail(&layout, STDCOM_FORMAT_BAD_RECORD, argument, item);
    switch (item[0]) {
    case STDCOM_FORMAT_INT32:
      /* Only SIZE may carry STDCOM_FORMAT_SIGNED and only strings STDCOM_FORMAT_NULL, so any flag
         here is damage. */
      if (payload_size != 4 || flags) return fail(&layout, STDCOM_FORMAT_BAD_RECORD, argument, item);
      pushed = push(&layout, (StdcomFormatWord) get_le(payload, 4));
      break;
    case STDCOM_FORMAT_INT64:
    case STDCOM_FORMAT_DOUBLE:
      if (payload_size != 8 || flags) return fail(&layout, STDCOM_FORMAT_BAD_RECORD, argument, item);
      pushed = push_64(&layout, get_le(payload, 8));
      break;
    case STDCOM_FORMAT_SIZE:
    case STDCOM_FORMAT_POINTER:
      /* SIZE may carry STDCOM_FORMAT_SIGNED alone; POINTER may carry no flag at all. */
      if (payload_size != 8 || (flags & ~STDCOM_FORMAT_SIGNED) ||
          (item[0] == STDCOM_FORMAT_POINTER && flags)) {
        return fail(&layout, STDCOM_FORMAT_BAD_RECORD, argument, item);
      }
      value = get_le(payload, 8);
      if (!fits_pointer_width(value, flags & STDCOM_FORMAT_SIGNED)) {
        return fail(&layout, STDCOM_FORMAT_TOO_WIDE, argument, item);
      }
      pushed = push(&layout, (StdcomFormatWord) value);
      break;
    case STDCOM_FORMAT_STRING:
    case STDCOM_FORMAT_WSTRING: {
      const size_t unit = item[0] == STDCOM_FORMAT_STRING ? 1 : 2;
      /* A null string is exactly the NULL flag with an empty payload. The DLL then receives a null
         pointer word. */
      if (flags == STDCOM_FORMAT_NULL && payload_size == 0) {
        pushed = push(&layout, 0);
        break;
      }
      /* The word will point into the record itself. An odd address would misalign a wide string's
         units, so it is rejected. */
      if (flags || !ends_in_zero(payload, payload_size, unit) || (uintptr_t) payload % unit != 0) {
        return fail(&layout, STDCOM_FORMAT_BAD_RECORD, argument, item);
      }
      pushed = push(&layout, (StdcomFormatWord) (uintptr_t) payload);
      break;
    }
    default:
      return fail(&layout, STDCOM_FORMAT_BAD_RECORD, argument, item);
    }
    /* push fails only when the word array is full, so this is always the too-many case. */
    if (!pushed) return fail(&layout, STDCOM_FORMAT_TOO_MANY, argument, item);
    /* Skips header and padded payload: a payload of 3 bytes advances 8 + 8 = 16 bytes. */
    offset += ITEM_HEADER_SIZE + (payload_size + ITEM_ALIGNMENT - 1) / ITEM_ALIGNMENT * ITEM_ALIGNMENT;
  }
  return STDCOM_FORMAT_OK;
}
