/* The e2etest DLL: see e2etest.h. Pointer results point into static storage
 * of the DLL, as a real library's would; they are rewritten by every call. */
#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <windows.h>

#include "e2etest.h"
#include "e2e_formulas.h"

/* Process-wide value shared by e2e_set_counter and e2e_get_counter. It is unrelated to the heap
   counters further down that use the E2E_COUNTER type. */
static int counter;

void e2e_set_counter(int value)
{
  counter = value;
}

int e2e_get_counter(void)
{
  return counter;
}

#ifdef E2E_WITH_DEPENDENCY
/* A build that needs a second DLL shipped in its own folder (e2edep.c), for
 * the case where the server must find the wrapped DLL's own imports there. */
__declspec(dllimport) int e2e_dependency_offset(void);
/* In this build every sum goes through the imported function, which returns 0. Both builds
   therefore give the same result as the formula the clients compute. */
#define E2E_ADD_OFFSET e2e_dependency_offset()
#else
#define E2E_ADD_OFFSET 0
#endif

int e2e_add(int a, int b)
{
  return a + b + E2E_ADD_OFFSET;
}

double e2e_scale(double value, float factor)
{
  return e2e_scale_of(value, factor);
}

__int64 e2e_mul64(__int64 a, int b)
{
  return e2e_mul64_of(a, b);
}

unsigned long e2e_process_id(void)
{
  return GetCurrentProcessId();
}

/* Gives 32 or 64, depending on the build of the DLL that the server loads. */
int e2e_pointer_bits(void)
{
  return (int)sizeof(void *) * 8;
}

E2E_POINT e2e_make_point(int x, int y)
{
  /* Only y is doubled, so e2e_make_point(3, 4) gives (3, 8). A client can tell whether the two
     fields arrived in the right order. */
  E2E_POINT point;
  point.x = x;
  point.y = y * 2;
  return point;
}

E2E_PACKET e2e_make_packet(int id)
{
  /* The two buffers get different seeds (id and id + 1), so data and payload never hold the same
     bytes. Another call rewrites both, and with them the bytes behind every packet handed out
     earlier. */
  static unsigned char data[E2E_BUFFER_SIZE];
  static unsigned char payload[E2E_BUFFER_SIZE];
  E2E_PACKET packet;
  e2e_pattern(data, E2E_BUFFER_SIZE, id);
  e2e_pattern(payload, E2E_BUFFER_SIZE, id + 1);
  packet.id = id;
  packet.data = data;
  packet.chunk.tag = id * 3;
  packet.chunk.payload = payload;
  return packet;
}

char *e2e_name(int index)
{
  static char name[64];
  e2e_name_of(name, sizeof name, index);
  return name;
}

unsigned char *e2e_bytes(int seed)
{
  static unsigned char bytes[E2E_BUFFER_SIZE];
  e2e_pattern(bytes, E2E_BUFFER_SIZE, seed);
  return bytes;
}

E2E_POINT *e2e_origin(int shift)
{
  static E2E_POINT origin;
  /* The two fields move in opposite directions, so shift 5 gives (15, 15) and shift 0 gives (10,
     20). */
  origin.x = 10 + shift;
  origin.y = 20 - shift;
  return &origin;
}

int (*e2e_table(int base))[E2E_TABLE_SIZE]
{
  /* The result is a pointer to the whole static array, not to its first element. With base 10 the
     entries begin 10, 19, 26: base * (i + 1) - i * i. */
  static int table[E2E_TABLE_SIZE];
  int i;
  for (i = 0; i < E2E_TABLE_SIZE; i++)
    table[i] = e2e_table_entry(base, i);
  return &table;
}

/* With __stdcall the callee pops the arguments. The char and short are widened on the stack, and
   the formula gives 'A', 2, 1.5 as 65000 + 20 + 6 = 65026. */
int __stdcall e2e_stdcall(char c, short s, double d)
{
  return e2e_stdcall_of(c, s, d);
}

int e2e_length(const char *text)
{
  return text ? (int)strlen(text) : -1;
}

void e2e_upper(char *text)
{
  /* A null pointer ends the loop at once. Casting to unsigned char keeps toupper away from
     negative char values. */
  for (; text && *text; text++)
    *text = (char)toupper((unsigned char)*text);
}

unsigned int e2e_checksum(const unsigned char *data, int count)
{
  return e2e_checksum_of(data, count);
}

void e2e_fill(unsigned char *data, int count, int seed)
{
  e2e_pattern(data, count, seed);
}

int e2e_sum4(const int values[4])
{
  return values[0] + values[1] + values[2] + values[3];
}

void e2e_double4(int values[4])
{
  int i;
  for (i = 0; i < 4; i++)
    values[i] *= 2;
}

int e2e_sum_n(int count, const int values[count])
{
  int sum = 0, i;
  for (i = 0; i < count; i++)
    sum += values[i];
  return sum;
}

void e2e_scale_n(int count, int values[count], int factor)
{
  int i;
  for (i = 0; i < count; i++)
    values[i] *= factor;
}

void e2e_divmod(int a, int b, int *quotient, int *remainder)
{
  *quotient = a / b;
  *remainder = a % b;
}

void e2e_wide_out(__int64 *value)
{
  *value = *value * 3 - 1;
}

int e2e_area(const E2E_RECT *rect)
{
  /* For width 3, height 4, label "ab" and origin.x 5 this gives 12 + 2 + 5 = 19. A null label
     counts as -1. */
  return e2e_area_of(rect->width, rect->height, rect->label) + rect->origin.x;
}

void e2e_move(E2E_POINT *point, int dx, int dy)
{
  point->x += dx;
  point->y += dy;
}

int e2e_flags_value(E2E_FLAGS flags)
{
  /* Each field takes its own decimal place: enabled 1, level 2, mode 3, count 4 gives 123004. */
  return e2e_flags_of(flags.enabled, flags.level, flags.mode, flags.count);
}

int e2e_value_bits(E2E_VALUE value)
{
  /* The XOR applied twice gives back the original int. */
  return e2e_value_bits_of(value.as_int);
}

struct e2e_counter
{
  int value;
  unsigned int check;
};

#define E2E_COUNTER_CHECK 0xc0417e55u

E2E_COUNTER *e2e_counter_create(int start)
{
  /* The counter is owned by the caller until e2e_counter_destroy. The check field is what marks
     the block as one of the DLL's own. */
  E2E_COUNTER *counter = (E2E_COUNTER *)HeapAlloc(GetProcessHeap(), 0, sizeof *counter);
  if (counter)
  {
    counter->value = start;
    counter->check = E2E_COUNTER_CHECK;
  }
  return counter;
}

/* -1 for a null pointer, -2 for a pointer that is not a live counter: the
 * DLL must get back exactly the pointer it handed out. */
int e2e_counter_next(E2E_COUNTER *counter)
{
  if (!counter)
    return -1;
  if (counter->check != E2E_COUNTER_CHECK)
    return -2;
  return ++counter->value;
}

void e2e_counter_destroy(E2E_COUNTER *counter)
{
  if (counter)
  {
    /* The marker is cleared before the block is freed, so the block no longer carries it. */
    counter->check = 0;
    HeapFree(GetProcessHeap(), 0, counter);
  }
}

/* 0 with a new counter in *counter; -1 when there is no place for it, and
 * NULL in *counter for a negative start. */
int e2e_counter_open(int start, E2E_COUNTER **counter)
{
  /* This is the only case that gives -1. When start is negative, or the allocation fails, *counter
     is NULL and the result is still 0. */
  if (!counter)
    return -1;
  *counter = start < 0 ? NULL : e2e_counter_create(start);
  return 0;
}

/* The new counter is made before the old one goes, so its address differs;
 * returns the old counter's value, -1 when there was none. */
int e2e_counter_renew(E2E_COUNTER **counter, int start)
{
  E2E_COUNTER *old = *counter;
  /* The pointer to the pointer must not be null. A null counter, or one without the marker,
     reports -1. */
  int value = old && old->check == E2E_COUNTER_CHECK ? old->value : -1;
  *counter = e2e_counter_create(start);
  e2e_counter_destroy(old);
  return value;
}

void e2e_counter_close(E2E_COUNTER **counter)
{
  if (counter)
  {
    e2e_counter_destroy(*counter);
    *counter = NULL;
  }
}

int e2e_counter_peek(E2E_COUNTER *const *counter)
{
  if (!counter || !*counter)
    return -1;
  /* -1 covers both a null outer pointer and a null counter. */
  return (*counter)->check == E2E_COUNTER_CHECK ? (*counter)->value : -2;
}

int e2e_counters_open(E2E_COUNTER **counters, int count, int start)
{
  int i;
  for (i = 0; i < count; i++)
    counters[i] = e2e_counter_create(start + i);
  return count;
}

/* NULL elements add nothing; -2 for an element that is not a live counter. */
int e2e_counters_sum(E2E_COUNTER *const *counters, int count)
{
  int i, sum = 0;
  /* A null array ends the loop at once and gives 0. */
  for (i = 0; counters && i < count; i++)
  {
    if (!counters[i])
      continue;
    if (counters[i]->check != E2E_COUNTER_CHECK)
      return -2;
    sum += counters[i]->value;
  }
  return sum;
}

void e2e_counters_close(E2E_COUNTER **counters, int count)
{
  int i;
  /* Each element is closed through e2e_counter_close, which also sets it to NULL. */
  for (i = 0; i < count; i++)
    e2e_counter_close(&counters[i]);
}

#define E2E_TALLY_CHECK 0x7a11u

int e2e_tally_open(E2E_TALLY *tally, int start)
{
  *tally = (E2E_TALLY)HeapAlloc(GetProcessHeap(), 0, sizeof **tally);
  if (!*tally)
    return -1;
  (*tally)->total = start;
  (*tally)->count = E2E_TALLY_CHECK;
  return 0;
}

/* -2 for a pointer that is not a live tally: a copy of the structure
 * would not be the DLL's own. */
int e2e_tally_add(E2E_TALLY tally, int value)
{
  if (!tally)
    return -1;
  if (tally->count < (int)E2E_TALLY_CHECK)
    return -2;
  tally->count++;
  tally->total += value;
  return tally->total;
}

void e2e_tally_close(E2E_TALLY tally)
{
  if (tally)
  {
    tally->count = 0;
    HeapFree(GetProcessHeap(), 0, tally);
  }
}

/* The tokens are told apart only by their addresses. e2e_token hands out &tokens[0..3], and
   e2e_token_id maps those addresses back to their numbers. */
static struct e2e_token__ tokens[4];

E2E_TOKEN e2e_token(int id)
{
  return id >= 0 && id < 4 ? &tokens[id] : NULL;
}

int e2e_token_id(E2E_TOKEN token)
{
  int i;
  for (i = 0; i < 4; i++)
    if (token == &tokens[i])
      return i;
  /* Null gives -1; any address outside the table gives -2. */
  return token ? -2 : -1;
}

static int slots[4];

void *e2e_slot(int id)
{
  return id >= 0 && id < 4 ? &slots[id] : NULL;
}

/* The slot's number for a slot of this DLL, else the value itself: a value
 * the server never handed out arrives as the caller passed it. */
unsigned long e2e_slot_value(const void *slot)
{
  int i;
  for (i = 0; i < 4; i++)
    if (slot == &slots[i])
      return 1000 + i;
  return (unsigned long)(ULONG_PTR)slot;
}

int e2e_apply(E2E_CALLBACK callback, int value)
{
  /* Without a callback the result is -1; otherwise it is whatever the callback returns. */
  return callback ? callback(value) : -1;
}

int e2e_apply_all(E2E_CALLBACK callback, int count)
{
  int i, sum = 0;
  if (!callback)
    return -1;
  for (i = 0; i < count; i++)
    sum += callback(i);
  return sum;
}

/* An insertion sort, so that the order of the comparisons is the same on
 * every side. */
int e2e_sort(int items[8], E2E_COMPARE compare, void *context)
{
  int i, j, comparisons = 0;
  if (!compare)
    return -1;
  /* The array always has eight items. An already sorted array takes 7 comparisons; a reversed one
     takes 1 + 2 + ... + 7 = 28. */
  for (i = 1; i < 8; i++)
    for (j = i; j > 0; j--)
    {
      int swap;
      comparisons++;
      if (compare(items[j - 1], items[j], context) <= 0)
        break;
      swap = items[j - 1];
      items[j - 1] = items[j];
      items[j] = swap;
    }
  return comparisons;
}

/* handler and handler_user are read by e2e_raise, including from the thread that e2e_raise_async
   starts. raiser and raised belong to that thread. */
static E2E_EVENT handler;
static void *handler_user;
static HANDLE raiser;
static int raised;

int e2e_set_handler(E2E_EVENT new_handler, void *user)
{
  int had = handler != NULL;
  handler = new_handler;
  handler_user = user;
  /* Gives 1 when a handler was already set and 0 otherwise. Passing NULL removes the handler. */
  return had;
}

E2E_EVENT e2e_swap_handler(E2E_EVENT new_handler, void *user)
{
  E2E_EVENT previous = handler;
  handler = new_handler;
  handler_user = user;
  return previous;
}

static int add_op(int a, int b) { return a + b; }
static int subtract_op(int a, int b) { return a - b; }
static int multiply_op(int a, int b) { return a * b; }

E2E_BINARY e2e_operation(int which)
{
  switch (which)
  {
  case 0: return add_op;
  case 1: return subtract_op;
  case 2: return multiply_op;
  default: return NULL;
  }
}

int e2e_operation_into(int which, E2E_BINARY *operation)
{
  *operation = e2e_operation(which);
  return *operation != NULL;
}

static int recorded;

static void __stdcall record(int sequence, const char *text, void *user)
{
  /* Each event adds sequence * 1000 plus the text length, plus 1 for a non-null user. e2e_raise(2)
     with a user adds 8 for "event 0" and 1008 for "event 1", 1016 in all. */
  recorded += sequence * 1000 + (text ? (int)strlen(text) : 0) + (user != NULL);
}

E2E_EVENT e2e_recorder(void)
{
  /* Fetching the recorder starts a new recording by clearing the total. */
  recorded = 0;
  return record;
}

int e2e_recorded(void)
{
  return recorded;
}

int e2e_raise(int count)
{
  char text[32];
  int i;
  if (!handler)
    return 0;
  for (i = 0; i < count; i++)
  {
    /* The text lives on the stack of this call, so it is valid only while the handler runs. */
    sprintf(text, "event %d", i);
    handler(i, text, handler_user);
  }
  return count;
}

static DWORD WINAPI raise_events(void *count)
{
  /* The result is stored for e2e_wait_raised, which reads it only after the thread has finished. */
  raised = e2e_raise((int)(INT_PTR)count);
  return 0;
}

int e2e_raise_async(int count)
{
  /* Only one raising thread may run at a time. raiser stays set until e2e_wait_raised has joined
     the thread. */
  if (raiser)
    return -1;
  raiser = CreateThread(NULL, 0, raise_events, (void *)(INT_PTR)count, 0, NULL);
  return raiser ? 0 : -1;
}

int e2e_wait_raised(void)
{
  if (!raiser)
    return -1;
  WaitForSingleObject(raiser, INFINITE);
  /* The handle is closed and cleared, so the next e2e_raise_async can start again. */
  CloseHandle(raiser);
  raiser = NULL;
  return raised;
}

int e2e_emit_data(E2E_DATA sink, void *user, int seed)
{
  unsigned char data[300];
  char name[32];
  int i, total = 0;
  if (!sink)
    return -1;
  /* The byte values wrap modulo 256 from seed * 7 onward. */
  for (i = 0; i < (int)sizeof data; i++)
    data[i] = (unsigned char)(seed * 7 + i);
  for (i = 0; i < 3; i++)
  {
    sprintf(name, "block %d", i);
    /* The blocks are 100, 60 and 20 bytes at offsets 0, 100 and 200. The result sums what the sink
       returns, not the bytes themselves. */
    total += sink(name, data + i * 100, 100 - i * 40, user);
  }
  return total;
}

/* Each point goes to the callback with a weight it may change and a label
 * that is a string literal; the DLL sums the callback's results and the
 * weights it left. */
int e2e_visit_points(E2E_VISIT visit, int count, void *user)
{
  int i, total = 0;
  if (!visit)
    return -1;
  for (i = 0; i < count; i++)
  {
    E2E_POINT point;
    int weight = i;
    point.x = i;
    point.y = i * i;
    /* The point is (i, i * i) and the weight starts at i. A callback that returns 0 and leaves the
       weights untouched for count 3 gives 0 + 1 + 2 = 3. */
    total += visit(&point, &weight, "point", user);
    total += weight;
  }
  return total;
}

int e2e_sum_ints(int count, ...)
{
  int values[16], i;
  va_list args;
  va_start(args, count);
  /* At most 16 values are read. The count actually read is passed on, so (3, 1, 2, 3) gives 1*1 +
     2*2 + 3*3 = 14. */
  for (i = 0; i < count && i < 16; i++)
    values[i] = va_arg(args, int);
  va_end(args);
  return e2e_sum_ints_of(i, values);
}

int e2e_vformat(char *buffer, int size, const char *format, va_list arguments)
{
  /* This returns vsnprintf's result, which is the length of the full output. It can be larger than
     size when the buffer cuts the text short. */
  return vsnprintf(buffer, (size_t)size, format, arguments);
}

int e2e_format(char *buffer, int size, const char *format, ...)
{
  int length;
  va_list arguments;
  va_start(arguments, format);
  length = e2e_vformat(buffer, size, format, arguments);
  va_end(arguments);
  return length;
}

unsigned int e2e_fill_bytes(unsigned char *dest, unsigned int size, int seed)
{
  e2e_pattern(dest, (int)size, seed);
  return size;
}

unsigned int e2e_sum_bytes(const unsigned char *data, unsigned int len)
{
  return e2e_checksum_of(data, (int)len);
}

unsigned int e2e_sum_bytes64(const unsigned char *data, unsigned long long len)
{
  /* The 64-bit length is cut to int before use. */
  return e2e_checksum_of(data, (int)len);
}

/* Writes at most 40 bytes and reports how many. */
int e2e_read_bytes(unsigned char *buf, unsigned long *bufLen, int seed)
{
  /* The length is both read and written. A length of 100 becomes 40, and 12 stays 12. */
  unsigned long count = *bufLen < 40 ? *bufLen : 40;
  e2e_pattern(buf, (int)count, seed);
  *bufLen = count;
  return (int)count;
}

unsigned int e2e_checksum_1k(const unsigned char *data)
{
  /* Exactly E2E_BUFFER_SIZE bytes are read; the caller has no way to pass another length. */
  return e2e_checksum_of(data, E2E_BUFFER_SIZE);
}

unsigned int e2e_sum_void(const void *data, unsigned int size)
{
  return e2e_checksum_of((const unsigned char *)data, (int)size);
}

void e2e_fill_void(void *dest, unsigned int len, int seed)
{
  e2e_pattern((unsigned char *)dest, (int)len, seed);
}

int e2e_first(void)
{
  return 101;
}

int e2e_second(int x)
{
  return x * 2 + 1;
}

enum e2e_color e2e_next_color(enum e2e_color color)
{
  /* E2E_BLUE goes back to E2E_RED, and any other value is doubled. */
  return color == E2E_BLUE ? E2E_RED : (enum e2e_color)(color * 2);
}

union e2e_value e2e_make_value(int as_int)
{
  union e2e_value value;
  value.as_int = as_int;
  return value;
}

E2E_POINT *e2e_maybe_origin(int present)
{
  /* present doubles as the shift, so 5 gives (15, 15). Any nonzero value gives the shared static
     point. */
  return present ? e2e_origin(present) : NULL;
}

unsigned char *e2e_maybe_bytes(int present)
{
  return present ? e2e_bytes(present) : NULL;
}

char *e2e_maybe_name(int present)
{
  return present ? e2e_name(present) : NULL;
}

char *e2e_long_name(void)
{
  static char name[E2E_LONG_NAME_LENGTH + 1];
  int i;
  for (i = 0; i < E2E_LONG_NAME_LENGTH; i++)
    name[i] = e2e_long_name_char(i);
  /* The letters run a to z and start over, and the buffer ends with a terminator. A static buffer
     is used because the text is too long for the stack. */
  name[E2E_LONG_NAME_LENGTH] = 0;
  return name;
}

E2E_BLOB e2e_make_blob(int length)
{
  static unsigned char data[8192];
  E2E_BLOB blob;
  blob.id = length;
  /* A length outside 1..8192 gives dataLen 0 and a NULL data pointer, but id keeps the length. For
     example, 9000 gives id 9000 and no bytes. */
  blob.dataLen = length > 0 && length <= 8192 ? (unsigned int)length : 0;
  blob.data = blob.dataLen ? data : NULL;
  e2e_pattern(data, (int)blob.dataLen, length);
  return blob;
}

char * __stdcall e2e_stdcall_name(int index)
{
  /* This shares e2e_name's static buffer, so a call to either one rewrites the text the other
     returned. */
  return e2e_name(index);
}

__stdcall E2E_POINT *e2e_stdcall_origin(int shift)
{
  return e2e_origin(shift);
}

#define E2E_MAX_TEXTS 256

/* At most 256 copies can be alive at once. A freed slot is reused by the next e2e_dup_text. */
static char *live_texts[E2E_MAX_TEXTS];
static int foreign_frees;

char *e2e_dup_text(const char *text)
{
  int i;
  for (i = 0; i < E2E_MAX_TEXTS; i++)
  {
    if (!live_texts[i])
    {
      /* The text must not be null. When the allocation fails, the slot stays empty and NULL is
         returned. */
      live_texts[i] = (char *)HeapAlloc(GetProcessHeap(), 0, strlen(text) + 1);
      if (live_texts[i])
        strcpy(live_texts[i], text);
      return live_texts[i];
    }
  }
  /* All slots are taken. */
  return NULL;
}

/* A pointer the DLL never handed out is counted, not freed: freeing it
 * could end the process, which the client would only see as a lost server. */
void e2e_free_text(void *text)
{
  int i;
  if (!text)
    return;
  for (i = 0; i < E2E_MAX_TEXTS; i++)
  {
    if (live_texts[i] == text)
    {
      HeapFree(GetProcessHeap(), 0, text);
      /* Clearing the slot keeps e2e_live_texts exact, and a second free of the same pointer counts
         as foreign. */
      live_texts[i] = NULL;
      return;
    }
  }
  foreign_frees++;
}

int e2e_live_texts(void)
{
  int i, count = 0;
  /* Foreign frees are never reset. After the first one, the result stays -1 for the rest of the
     process. */
  if (foreign_frees)
    return -1;
  for (i = 0; i < E2E_MAX_TEXTS; i++)
    count += live_texts[i] != NULL;
  return count;
}

char *e2e_shared_text(int number)
{
  static char text[32];
  /* Every call rewrites the same buffer, and text beyond 31 characters is cut off. */
  snprintf(text, sizeof text, "shared %d", number);
  return text;
}
