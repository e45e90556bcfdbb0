/* The end-to-end client: loads a DLL with the e2etest interface (the DLL
 * itself or a wrapper DLL made by Tarnwick) with LoadLibrary and checks it.
 *
 *   e2e_client check <dll> <bits> [case...|- case...]
 *                                     every function (or the named cases, or
 *                                     all but those after "-"); <bits> is the
 *                                     bitness of the process running e2etest
 *   e2e_client threads <dll> <bits>   four threads at once (after a first
 *                                     call of the main thread)
 *   e2e_client first_calls <dll> <bits>
 *                                     the first calls of four threads at
 *                                     the same moment
 *   e2e_client memory <dll> <name>    the wrapper's memory services
 *                                     <name>_AllocHeap etc.
 *   e2e_client hold <dll> <file>      prints "server <pid>" of the process
 *                                     that runs e2etest, waits for <file>
 *   e2e_client killed <dll>           ends that process, then calls again
 *   e2e_client waitexit <pid> <ms>    exit 0 when process <pid> has ended
 *                                     within <ms> milliseconds
 *
 * Prints one line per failed check and "N passed, N failed"; the exit status
 * is 0 only when nothing failed. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "e2etest.h"
#include "e2e_formulas.h"

/* Each entry of the list becomes a static pointer named p_ plus the function's name, typed from
   that function's declaration in e2etest.h, so every call below is checked against the header's
   prototype; the pointers stay null until resolve fills them. */
#define FUNCTION(name) static __typeof__(name) *p_##name;
/* The X-macro list is expanded twice, once to declare the pointers and once in resolve to look
   them up, so a function added here gets both; every listed name must be exported, because a
   missing one ends the client in symbol(). */
#define E2E_FUNCTIONS(X) \
  X(e2e_set_counter) X(e2e_get_counter) X(e2e_add) X(e2e_scale) X(e2e_mul64) \
  X(e2e_process_id) X(e2e_pointer_bits) X(e2e_make_point) X(e2e_make_packet) \
  X(e2e_name) X(e2e_bytes) X(e2e_origin) X(e2e_table) X(e2e_stdcall) X(e2e_length) \
  X(e2e_upper) X(e2e_checksum) X(e2e_fill) X(e2e_sum4) X(e2e_double4) X(e2e_sum_n) \
  X(e2e_scale_n) X(e2e_divmod) X(e2e_wide_out) X(e2e_area) X(e2e_move) \
  X(e2e_flags_value) X(e2e_value_bits) X(e2e_counter_create) X(e2e_counter_next) \
  X(e2e_counter_destroy) X(e2e_counter_open) X(e2e_counter_renew) X(e2e_counter_close) X(e2e_counter_peek) \
  X(e2e_counters_open) X(e2e_counters_sum) X(e2e_counters_close) \
  X(e2e_tally_open) X(e2e_tally_add) X(e2e_tally_close) X(e2e_token) X(e2e_token_id) X(e2e_slot) X(e2e_slot_value) X(e2e_apply) \
  X(e2e_apply_all) X(e2e_sort) X(e2e_set_handler) X(e2e_raise) X(e2e_raise_async) X(e2e_wait_raised) X(e2e_emit_data) X(e2e_visit_points) \
  X(e2e_swap_handler) X(e2e_operation) X(e2e_operation_into) X(e2e_recorder) X(e2e_recorded) \
  X(e2e_sum_ints) X(e2e_format) X(e2e_vformat) X(e2e_fill_bytes) X(e2e_sum_bytes) X(e2e_sum_bytes64) X(e2e_read_bytes) X(e2e_checksum_1k) X(e2e_sum_void) X(e2e_fill_void) X(e2e_first) \
  X(e2e_second) X(e2e_next_color) X(e2e_make_value) X(e2e_maybe_origin) X(e2e_maybe_bytes) \
  X(e2e_maybe_name) X(e2e_long_name) X(e2e_make_blob) X(e2e_stdcall_name) X(e2e_stdcall_origin) \
  X(e2e_dup_text) X(e2e_free_text) X(e2e_live_texts) X(e2e_shared_text)
E2E_FUNCTIONS(FUNCTION)

/* Set when the DLL is a wrapper DLL (it exports the memory services):
 * functions that cannot cross then fail as documented. */
static int through_bridge;

/* Shared by the main thread and the worker threads of the threads modes; volatile LONG is the type
   InterlockedIncrement takes. */
static volatile LONG passed, failed;

/* Passes the call site's line so a failure names the check that failed. The message arguments are
   evaluated even when the check passes, so a message that calls the DLL again, as in
   case_pointer_bits, makes one more call each time. */
#define CHECK(condition, ...) check((condition) != 0, __LINE__, __VA_ARGS__)

/* Counts one pass or one failure per check; only failures print, as one line made of the prefix,
   the formatted message and a newline. */
static void check(int ok, int line, const char *format, ...)
{
  if (ok)
  {
    /* Interlocked because worker threads of run_threads and run_killed check at the same time as
       the main thread. */
    InterlockedIncrement(&passed);
    return;
  }
  InterlockedIncrement(&failed);
  va_list args;
  va_start(args, format);
  /* The line is written in three printf calls, so failures of threads running at once can
     interleave within a line. */
  printf("FAILED (line %d): ", line);
  vprintf(format, args);
  printf("\n");
  va_end(args);
  /* stdout is already unbuffered by main; the flush keeps the line out promptly even if buffering
     is changed there. */
  fflush(stdout);
}

/* Prints the totals and gives the process's exit status. */
static int report(void)
{
  printf("%ld passed, %ld failed\n", passed, failed);
  /* A run with no passed check also exits 1, so a selection of case names that matched nothing
     does not count as success. */
  return failed == 0 && passed > 0 ? 0 : 1;
}

/* Exits with status 2, like every other setup failure, so a harness can tell a DLL that could not
   be loaded from failed checks, which exit 1. */
static HMODULE load(const char *path)
{
  HMODULE module = LoadLibraryA(path);
  if (!module)
  {
    printf("cannot load %s (error %lu)\n", path, GetLastError());
    exit(2);
  }
  return module;
}

/* Resolves one export or ends the process with status 2; used both for the e2e functions and for
   the memory services of run_memory. */
static void *symbol(HMODULE module, const char *name)
{
  void *address = (void *)GetProcAddress(module, name);
  if (!address)
  {
    printf("%s does not export %s\n", "the DLL", name);
    exit(2);
  }
  return address;
}

/* Looks up every function of the list; the first missing export ends the client before any case
   runs. */
static void resolve(HMODULE module)
{
/* The cast takes the pointer's own type, so the generic address from symbol() is converted once to
   the header's signature. */
#define RESOLVE(name) p_##name = (__typeof__(p_##name))symbol(module, #name);
  E2E_FUNCTIONS(RESOLVE)
}

/* One case per function, so that a run can pick cases. */
static void case_pointer_bits(int bits)
{
  /* The expected bitness comes from the command line: through a wrapper it is the bitness of the
     process running e2etest, which can differ from this client's. */
  CHECK(p_e2e_pointer_bits() == bits, "e2e_pointer_bits: %d, expected %d", p_e2e_pointer_bits(), bits);
}

static void case_counter(int bits)
{
  (void)bits;
  /* A negative value shows that the sign survives the trip to the DLL and back. */
  p_e2e_set_counter(-77);
  CHECK(p_e2e_get_counter() == -77, "e2e_get_counter after e2e_set_counter(-77): %d", p_e2e_get_counter());
}

static void case_add(int bits)
{
  (void)bits;
  CHECK(p_e2e_add(2, 40) == 42, "e2e_add(2, 40): %d", p_e2e_add(2, 40));
  /* -5 + 0x7ffffff0 is 0x7fffffeb, a sum near the top of int that must come back without overflow
     or truncation. */
  CHECK(p_e2e_add(-5, 0x7ffffff0) == 0x7fffffeb, "e2e_add with large values");
}

static void case_scale(int bits)
{
  (void)bits;
  /* Compares with the formula of e2e_formulas.h instead of a literal, so a double and a float
     argument must arrive in their own types. */
  CHECK(p_e2e_scale(2.25, 1.5f) == e2e_scale_of(2.25, 1.5f), "e2e_scale: %g", p_e2e_scale(2.25, 1.5f));
}

static void case_mul64(int bits)
{
  (void)bits;
  /* 0x123456789 needs more than 32 bits, so a 64-bit argument or result cut to 32 bits fails here. */
  CHECK(p_e2e_mul64(0x123456789LL, -3) == e2e_mul64_of(0x123456789LL, -3), "e2e_mul64: %lld",
        (long long)p_e2e_mul64(0x123456789LL, -3));
}

static void case_process_id(int bits)
{
  (void)bits;
  /* Only nonzero is required; run_killed and run_threads use the same call to tell server
     processes apart. */
  CHECK(p_e2e_process_id() != 0, "e2e_process_id is 0");
}

static void case_make_point(int bits)
{
  (void)bits;
  E2E_POINT point = p_e2e_make_point(7, -9);
  /* The expected values are x unchanged and y doubled: 7,-9 gives 7,-18. */
  CHECK(point.x == 7 && point.y == -18, "e2e_make_point: %d,%d", point.x, point.y);
}

static void case_make_packet(int bits)
{
  unsigned char expected_bytes[E2E_BUFFER_SIZE], expected_payload[E2E_BUFFER_SIZE];
  int i;
  (void)bits;
  /* Two packets, ids 3 and 4; the data buffer follows the pattern of seed i, the nested payload
     the pattern of seed i+1, and the tag is i*3, so 9 for id 3 and 12 for id 4. */
  for (i = 3; i <= 4; i++)
  {
    E2E_PACKET packet = p_e2e_make_packet(i);
    e2e_pattern(expected_bytes, E2E_BUFFER_SIZE, i);
    e2e_pattern(expected_payload, E2E_BUFFER_SIZE, i + 1);
    CHECK(packet.id == i && packet.chunk.tag == i * 3, "e2e_make_packet(%d): id %d tag %d", i, packet.id,
          packet.chunk.tag);
    /* Both pointed-to buffers are compared in full, E2E_BUFFER_SIZE bytes, so a struct whose
       pointer members reach the caller with shorter or wrong contents fails. */
    CHECK(packet.data && memcmp(packet.data, expected_bytes, E2E_BUFFER_SIZE) == 0,
          "e2e_make_packet(%d): data buffer", i);
    CHECK(packet.chunk.payload && memcmp(packet.chunk.payload, expected_payload, E2E_BUFFER_SIZE) == 0,
          "e2e_make_packet(%d): nested payload buffer", i);
  }
}

static void case_name(int bits)
{
  char expected_name[64];
  int i;
  (void)bits;
  for (i = 0; i < 3; i++)
  {
    char *name = p_e2e_name(i);
    e2e_name_of(expected_name, sizeof expected_name, i);
    /* A null name is printed as "(null)" so the message itself never passes a null to %s. */
    CHECK(name && strcmp(name, expected_name) == 0, "e2e_name(%d): '%s'", i, name ? name : "(null)");
  }
}

static void case_bytes(int bits)
{
  unsigned char expected_bytes[E2E_BUFFER_SIZE];
  (void)bits;
  unsigned char *bytes = p_e2e_bytes(11);
  e2e_pattern(expected_bytes, E2E_BUFFER_SIZE, 11);
  CHECK(bytes && memcmp(bytes, expected_bytes, E2E_BUFFER_SIZE) == 0, "e2e_bytes(11)");
}

static void case_origin(int bits)
{
  (void)bits;
  E2E_POINT *origin = p_e2e_origin(3);
  /* The expected point for 3 is 13,17; the other origin cases below expect the same shape, 12,18
     for 2 and 14,16 for 4. */
  CHECK(origin && origin->x == 13 && origin->y == 17, "e2e_origin(3)");
}

static void case_table(int bits)
{
  int i;
  (void)bits;
  /* A pointer to a whole array of E2E_TABLE_SIZE ints, indexed through (*table). */
  int (*table)[E2E_TABLE_SIZE] = p_e2e_table(5);
  CHECK(table != NULL, "e2e_table(5) is null");
  /* The table test in the loop guard keeps a null result from being dereferenced after the first
     check has already failed. */
  for (i = 0; table && i < E2E_TABLE_SIZE; i++)
    CHECK((*table)[i] == e2e_table_entry(5, i), "e2e_table(5)[%d]: %d", i, (*table)[i]);
}

static void case_stdcall(int bits)
{
  (void)bits;
  /* Mixes a char, a negative int and a double in one stdcall call, compared with the formula from
     e2e_formulas.h. */
  CHECK(p_e2e_stdcall('A', -12, 2.75) == e2e_stdcall_of('A', -12, 2.75), "e2e_stdcall: %d",
        p_e2e_stdcall('A', -12, 2.75));
}

static void case_length(int bits)
{
  (void)bits;
  /* "across the bridge" has 17 characters; the empty string must give 0, not fail. */
  CHECK(p_e2e_length("across the bridge") == 17, "e2e_length");
  CHECK(p_e2e_length("") == 0, "e2e_length of an empty string");
}

static void case_upper(int bits)
{
  char text[E2E_BUFFER_SIZE + 1];
  (void)bits;
  /* The whole buffer is zeroed before the text is copied in, so the bytes after the terminator are
     known. */
  memset(text, 0, sizeof text);
  strcpy(text, "Mixed Case 123");
  /* The DLL changes the caller's buffer in place; only letters change, so digits and spaces must
     come back as they were. */
  p_e2e_upper(text);
  CHECK(strcmp(text, "MIXED CASE 123") == 0, "e2e_upper: '%s'", text);
}

static void case_checksum(int bits)
{
  unsigned char data[E2E_BUFFER_SIZE];
  (void)bits;
  e2e_pattern(data, E2E_BUFFER_SIZE, 21);
  /* Only the first 300 of the E2E_BUFFER_SIZE bytes are passed, so the length argument, not the
     buffer size, must decide what is summed. */
  CHECK(p_e2e_checksum(data, 300) == e2e_checksum_of(data, 300), "e2e_checksum of 300 bytes");
}

static void case_fill(int bits)
{
  unsigned char data[E2E_BUFFER_SIZE], expected[E2E_BUFFER_SIZE];
  (void)bits;
  /* The 0xee fill marks bytes the DLL must not touch: only the first 100 are overwritten, and
     expected is built with the same 0xee tail so one memcmp checks both parts. */
  memset(data, 0xee, sizeof data);
  p_e2e_fill(data, 100, 9);
  e2e_pattern(expected, 100, 9);
  memset(expected + 100, 0xee, sizeof expected - 100);
  CHECK(memcmp(data, expected, sizeof data) == 0, "e2e_fill: in/out buffer");
}

static void case_arrays(int bits)
{
  int four[4] = {1, 20, 300, 4000};
  (void)bits;
  /* 1 + 20 + 300 + 4000 is 4321. */
  CHECK(p_e2e_sum4(four) == 4321, "e2e_sum4");
  /* The same array is then doubled in place, so the changes must come back into the caller's
     array. */
  p_e2e_double4(four);
  CHECK(four[0] == 2 && four[1] == 40 && four[2] == 600 && four[3] == 8000, "e2e_double4: %d %d %d %d",
        four[0], four[1], four[2], four[3]);
}

static void case_sized_arrays(int bits)
{
  int many[9], i;
  (void)bits;
  for (i = 0; i < 9; i++)
    many[i] = i * i;
  /* The squares 0, 1, 4, ..., 64 of i below 9 sum to 204. */
  CHECK(p_e2e_sum_n(9, many) == 204, "e2e_sum_n: %d", p_e2e_sum_n(9, many));
  /* Scaling by -2 in place; element 3 must become -18. */
  p_e2e_scale_n(9, many, -2);
  for (i = 0; i < 9; i++)
    CHECK(many[i] == -2 * i * i, "e2e_scale_n[%d]: %d", i, many[i]);
}

static void case_divmod(int bits)
{
  int quotient = 0, remainder = 0;
  (void)bits;
  /* 47 divided by 5 is 9 remainder 2, written through two out pointers. */
  p_e2e_divmod(47, 5, &quotient, &remainder);
  CHECK(quotient == 9 && remainder == 2, "e2e_divmod: %d %d", quotient, remainder);
}

static void case_wide_out(int bits)
{
  /* 0x200000000 does not fit in 32 bits, so the value read and written through the pointer must be
     64 bits wide. */
  __int64 wide = 0x200000000LL;
  (void)bits;
  p_e2e_wide_out(&wide);
  CHECK(wide == 0x600000000LL - 1, "e2e_wide_out: %lld", (long long)wide);
}

static void case_area(int bits)
{
  char label[] = "label";
  /* The label pointer inside the struct must reach the DLL too, since the expected area includes a
     value computed from it plus 3 for the point. */
  E2E_RECT rect = {{3, 4}, 6, 7, label};
  (void)bits;
  CHECK(p_e2e_area(&rect) == e2e_area_of(6, 7, label) + 3, "e2e_area: %d", p_e2e_area(&rect));
}

static void case_move(int bits)
{
  E2E_POINT point = {10, 20};
  (void)bits;
  /* Moving 10,20 by -4,5 must give 6,25 in the caller's struct. */
  p_e2e_move(&point, -4, 5);
  CHECK(point.x == 6 && point.y == 25, "e2e_move: %d,%d", point.x, point.y);
}

static void case_flags(int bits)
{
  /* Passed by value; the expected number comes from the same four values through e2e_flags_of. */
  E2E_FLAGS flags = {1, 5, 9, 200};
  (void)bits;
  CHECK(p_e2e_flags_value(flags) == e2e_flags_of(1, 5, 9, 200), "e2e_flags_value: %d",
        p_e2e_flags_value(flags));
}

static void case_value_bits(int bits)
{
  E2E_VALUE value;
  (void)bits;
  /* The union is passed by value twice, once holding an int and once a float. */
  value.as_int = 0x01020304;
  CHECK(p_e2e_value_bits(value) == e2e_value_bits_of(0x01020304), "e2e_value_bits (int)");
  /* 1.0f has the IEEE 754 bit pattern 0x3f800000, so the second check compares against the integer
     form of the float's bits. */
  value.as_float = 1.0f;
  CHECK(p_e2e_value_bits(value) == e2e_value_bits_of(0x3f800000), "e2e_value_bits (float)");
}

static void case_handles(int bits)
{
  E2E_COUNTER *first, *second;
  int i, value = 0;
  (void)bits;
  /* Two counters live at once; starting at 10, a hundred calls of next must end at 110, while the
     second, started at 500, gives 501 on its first call. */
  first = p_e2e_counter_create(10);
  second = p_e2e_counter_create(500);
  CHECK(first && second && first != second, "two live counters: %p %p", (void *)first, (void *)second);
  for (i = 0; i < 100; i++)
    value = p_e2e_counter_next(first);
  CHECK(value == 110, "a handle passed back 100 times: %d", value);
  CHECK(p_e2e_counter_next(second) == 501, "the second counter is its own");
  CHECK(p_e2e_counter_next(first) == 111, "the first counter after the second");
  /* A null handle must arrive in the DLL as null, which answers -1; destroying a null handle must
     also be accepted. */
  CHECK(p_e2e_counter_next(NULL) == -1, "a null handle arrives as null");
  p_e2e_counter_destroy(second);
  p_e2e_counter_destroy(first);
  p_e2e_counter_destroy(NULL);

  /* Equal results for equal arguments and different ones for different arguments; -1 gives a null
     result. */
  CHECK(p_e2e_token(2) == p_e2e_token(2), "the same pointer gives the same handle");
  CHECK(p_e2e_token(1) != p_e2e_token(2), "two pointers give two handles");
  CHECK(p_e2e_token(-1) == NULL, "a null result handle is null");
  /* Each token handed back to e2e_token_id must yield the number it was made from, for 0 through
     3. */
  for (i = 0; i < 4; i++)
    CHECK(p_e2e_token_id(p_e2e_token(i)) == i, "e2e_token_id(e2e_token(%d)): %d", i, p_e2e_token_id(p_e2e_token(i)));
  CHECK(p_e2e_token_id(NULL) == -1, "e2e_token_id(NULL)");
  /* slot(3) gives a pointer the DLL maps to 1003; 0x12340 was never handed out by the DLL and must
     still arrive as the same number, and null as 0. */
  CHECK(p_e2e_slot_value(p_e2e_slot(3)) == 1003, "a void pointer handle: %lu", p_e2e_slot_value(p_e2e_slot(3)));
  CHECK(p_e2e_slot_value((void *)(ULONG_PTR)0x12340) == 0x12340, "a value the server never handed out: %lx",
        p_e2e_slot_value((void *)(ULONG_PTR)0x12340));
  CHECK(p_e2e_slot_value(NULL) == 0, "a null void pointer");
}

static void case_handle_pointers(int bits)
{
  E2E_COUNTER *counter = NULL, *first;
  E2E_TALLY tally = NULL;
  int i, value = 0;
  (void)bits;
  /* The counter is written into the caller's pointer; 10 plus one call of next gives 11. */
  CHECK(p_e2e_counter_open(10, &counter) == 0 && counter, "a counter created into the caller's pointer");
  value = p_e2e_counter_next(counter);
  CHECK(value == 11, "the created counter as an in handle: %d", value);
  /* Peek reads through a pointer to the handle and must see the same 11. */
  value = p_e2e_counter_peek(&counter);
  CHECK(value == 11, "a read-only pointer to a handle: %d", value);
  first = counter;
  /* Renew reads the old counter through the pointer, answering its value 11, and stores a new
     counter of 500 in its place, so the pointer must change and the next call must give 501. */
  value = p_e2e_counter_renew(&counter, 500);
  CHECK(value == 11, "the handle in an in/out pointer reaches the DLL: %d", value);
  CHECK(counter && counter != first, "replaced by another object: %p, was %p", (void *)counter, (void *)first);
  value = p_e2e_counter_next(counter);
  CHECK(value == 501, "the replacing counter: %d", value);
  /* Close must clear the caller's pointer; the later peek and the repeated close then work on a
     pointer that holds null. */
  p_e2e_counter_close(&counter);
  CHECK(counter == NULL, "destroying set the caller's pointer to NULL: %p", (void *)counter);
  CHECK(p_e2e_counter_peek(&counter) == -1, "a null handle in a pointer arrives as NULL");
  p_e2e_counter_close(&counter);
  p_e2e_counter_close(NULL);
  CHECK(p_e2e_counter_open(1, NULL) == -1, "a null pointer to a handle arrives as NULL");
  /* 0x5678 is a marker value: the open with -1 must overwrite it with null, showing a null written
     by the DLL reaches the caller. */
  counter = (E2E_COUNTER *)(ULONG_PTR)0x5678;
  CHECK(p_e2e_counter_open(-1, &counter) == 0 && counter == NULL, "the DLL wrote NULL: %p", (void *)counter);
  /* Renew through a pointer holding null answers -1 for the missing old counter and still creates
     one, with the value 7 that peek then sees. */
  value = p_e2e_counter_renew(&counter, 7);
  CHECK(value == -1 && counter, "created through an in/out pointer holding NULL: %d", value);
  value = p_e2e_counter_peek(&counter);
  CHECK(value == 7, "that counter: %d", value);
  p_e2e_counter_close(&counter);

  /* A tally started at 5 plus 1 through 10, which sum to 55, gives 60 after the tenth add. */
  CHECK(p_e2e_tally_open(&tally, 5) == 0 && tally, "a handle to a structure the header completes");
  for (i = 1; i <= 10; i++)
    value = p_e2e_tally_add(tally, i);
  CHECK(value == 60, "the DLL's own structure behind the handle: %d", value);
  p_e2e_tally_close(tally);
}

static void case_handle_arrays(int bits)
{
  /* The fourth element holds the marker 0x1234 and must survive, since only three elements are
     opened. */
  E2E_COUNTER *counters[4] = {NULL, NULL, NULL, (E2E_COUNTER *)(ULONG_PTR)0x1234};
  int value;
  (void)bits;
  /* Three counters started at 100; the sum of 303 is then followed by 102 from counters[1], and
     after two are closed the sum of the remaining one is 102. */
  value = p_e2e_counters_open(counters, 3, 100);
  CHECK(value == 3 && counters[0] && counters[1] && counters[2], "three counters created into an array: %d", value);
  CHECK(counters[0] != counters[1] && counters[1] != counters[2], "three handles: %p %p %p", (void *)counters[0],
        (void *)counters[1], (void *)counters[2]);
  CHECK(counters[3] == (E2E_COUNTER *)(ULONG_PTR)0x1234, "the element after the count untouched: %p",
        (void *)counters[3]);
  value = p_e2e_counters_sum(counters, 3);
  CHECK(value == 303, "an array of handles read by the DLL: %d", value);
  value = p_e2e_counter_next(counters[1]);
  CHECK(value == 102, "an element as an in handle: %d", value);
  /* Closing the first two must null exactly those two elements and leave counters[2] alive. */
  p_e2e_counters_close(counters, 2);
  CHECK(!counters[0] && !counters[1] && counters[2], "two elements destroyed and set to NULL");
  value = p_e2e_counters_sum(counters, 3);
  CHECK(value == 102, "NULL elements arrive as NULL: %d", value);
  /* Closing through counters + 2 passes a pointer into the middle of the array. */
  p_e2e_counters_close(counters + 2, 1);
  CHECK(!counters[2], "the last element set to NULL");
  /* A null array with count 0 must give 0. */
  CHECK(p_e2e_counters_sum(NULL, 0) == 0, "a null array of handles");
}

/* Each of these three callbacks has the same type, so a function of that type met earlier must
   keep working after another one has been passed. */
static int times_three(int value)
{
  return value * 3;
}

static int identity(int value)
{
  return value;
}

static int plus_thousand(int value)
{
  return value + 1000;
}

/* Calls the DLL again from inside its callback. */
static int add_one_through_the_dll(int value)
{
  /* Reenters the DLL while it is inside e2e_apply, so a nested call must work; 41 gives 42. */
  return p_e2e_add(value, 1);
}

/* Memory at the top of the caller's address space: a 64-bit caller's
 * context that does not fit a 32-bit DLL's pointers. */
static void *high_memory(void)
{
  /* MEM_TOP_DOWN asks for the highest free address; committed pages come back zeroed, which the
     callers rely on for counters that start at 0. */
  return VirtualAlloc(NULL, 4096, MEM_COMMIT | MEM_RESERVE | MEM_TOP_DOWN, PAGE_READWRITE);
}

/* The caller's context for e2e_sort: a count of comparisons and the direction, read by compare. */
struct comparisons
{
  int count;
  int descending;
};

/* Returns a negative, zero or positive difference like a qsort comparer; descending swaps the
   operands. */
static int compare(int a, int b, void *context)
{
  struct comparisons *seen = context;
  seen->count++;
  return seen->descending ? b - a : a - b;
}

/* The context of the stored event handlers; it lives in high memory and starts zeroed. */
struct events
{
  int count;
  int in_order;
  int texts_right;
  DWORD thread;  /* the thread of the last event */
};

/* Events are numbered from 0, so an event is in order when its sequence equals the number already
   seen; its text must be "event" followed by that sequence. */
static void record_event(struct events *events, int sequence, const char *text)
{
  char expected[32];
  sprintf(expected, "event %d", sequence);
  events->in_order += sequence == events->count;
  events->texts_right += text && strcmp(text, expected) == 0;
  events->count++;
  /* Records which thread delivered the last event, which for e2e_raise_async is a thread of the
     DLL. */
  events->thread = GetCurrentThreadId();
}

/* Two handlers with the same body, so the tests can tell by identity which function the DLL holds
   and hands back. */
static void __stdcall on_event(int sequence, const char *text, void *user)
{
  record_event(user, sequence, text);
}

static void __stdcall on_event_too(int sequence, const char *text, void *user)
{
  record_event(user, sequence, text);
}

/* Reads the DLL's point and label, counts the call in the caller's
 * context and writes a weight ten times the one it got. */
static int visit_point(const E2E_POINT *point, int *weight, char *label, void *user)
{
  /* Counts each call in the caller's context and multiplies the weight in place, so a value
     written by the callback must reach the DLL. */
  ++*(int *)user;
  *weight *= 10;
  return point->x + point->y + (int)strlen(label);
}

/* Sums the bytes the DLL passes with their size and adds the name's length to the caller's
   counter. */
static int sum_data(const char *name, const unsigned char *data, int size, void *user)
{
  int *sum = user, i, total = 0;
  for (i = 0; i < size; i++)
    total += data[i];
  *sum += (int)strlen(name);
  return total;
}

static void case_callbacks(int bits)
{
  /* sorted is items in ascending order, the expected result of the first sort. */
  int items[8] = {5, 3, 8, 1, 9, 2, 7, 4}, sorted[8] = {1, 2, 3, 4, 5, 7, 8, 9}, i, names = 0, result;
  /* Both contexts are in high memory and start at zero, so count begins at 0 and descending at
     false. */
  struct comparisons *seen = high_memory();
  int *name_length = high_memory();
  (void)bits;
  /* 7 times 3 is 21; a null function must reach the DLL as null and get -1. */
  CHECK(p_e2e_apply(times_three, 7) == 21, "e2e_apply: the callback's result is the DLL's");
  CHECK(p_e2e_apply(add_one_through_the_dll, 41) == 42, "e2e_apply: a call of the DLL inside the callback");
  CHECK(p_e2e_apply(NULL, 5) == -1, "e2e_apply: NULL reaches the DLL as NULL");
  /* The expected values match a sum over arguments 0 to n-1: 0 + 1 + ... + 999 is 499500, and 1000
     + 1001 + 1002 is 3003. */
  CHECK(p_e2e_apply_all(identity, 1000) == 499500, "e2e_apply_all: 1000 callbacks in one call");
  CHECK(p_e2e_apply_all(plus_thousand, 3) == 3003, "e2e_apply_all: another function of the same type");
  CHECK(p_e2e_apply(identity, 8) == 8, "e2e_apply: a function met before keeps working");
  /* 19 must match both the DLL's own count and the count kept in the caller's context, so the
     context pointer reaches compare unchanged. */
  CHECK(p_e2e_sort(items, compare, seen) == 19, "e2e_sort: the DLL's count of comparisons");
  CHECK(seen->count == 19, "e2e_sort: the context is the caller's (%d comparisons)", seen->count);
  for (i = 0; i < 8; i++)
    CHECK(items[i] == sorted[i], "e2e_sort: item %d is %d", i, items[i]);
  /* A second sort of the already sorted items with the direction reversed must put 9 first and 1
     last. */
  seen->descending = 1;
  seen->count = 0;
  p_e2e_sort(items, compare, seen);
  CHECK(items[0] == 9 && items[7] == 1 && seen->count > 0, "e2e_sort descending");
  *name_length = 0;
  /* The callback's byte sums must give the total of e2e_emit_data_of(3), and the names it saw must
     add up to 21 characters. */
  CHECK(p_e2e_emit_data(sum_data, name_length, 3) == e2e_emit_data_of(3), "e2e_emit_data: sized buffers");
  names = *name_length;
  CHECK(names == 21, "e2e_emit_data: the strings (%d characters)", names);
  *name_length = 0;
  /* the sum of i + i * i + strlen("point") + 10 * i for i below 5 */
  result = p_e2e_visit_points(visit_point, 5, name_length);
  /* With i from 0 to 4: 10 + 30 + 5 * 5 + 10 * 10 is 165; the last error is printed to help tell a
     failed crossing. */
  CHECK(result == 165, "e2e_visit_points: a structure read, a number written back (%d, last error %lu)", result,
        GetLastError());
  /* Five points give five counted calls. */
  CHECK(*name_length == 5, "e2e_visit_points: the context counted %d calls", *name_length);
  /* Cleared so the bridge branch can see the error set by the refused call alone. */
  SetLastError(0);
  if (through_bridge)
  {
    int values[3] = {4, 5, 6};
    (void)values;
    /* A variadic function cannot be forwarded, so through the wrapper it returns 0 with
       ERROR_CALL_NOT_IMPLEMENTED, and the next ordinary call must still work. */
    CHECK(p_e2e_sum_ints(3, 4, 5, 6) == 0, "e2e_sum_ints through the bridge returns 0");
    CHECK(GetLastError() == ERROR_CALL_NOT_IMPLEMENTED, "e2e_sum_ints: last error %lu", GetLastError());
    CHECK(p_e2e_add(1, 2) == 3, "calls after a function that cannot cross");
  }
  else
  {
    int values[3] = {4, 5, 6};
    /* Called directly, the three values after the count must sum like e2e_sum_ints_of over the
       same array. */
    CHECK(p_e2e_sum_ints(3, 4, 5, 6) == e2e_sum_ints_of(3, values), "e2e_sum_ints directly");
  }
}

static void case_stored_callbacks(int bits)
{
  /* Two event records side by side in one zeroed page. */
  struct events *first = high_memory(), *second = first + 1;
  (void)bits;
  /* Starts from no handler, whatever an earlier case left stored. */
  p_e2e_set_handler(NULL, NULL);
  CHECK(p_e2e_raise(3) == 0, "no handler, no events");
  CHECK(p_e2e_set_handler(on_event, first) == 0, "e2e_set_handler: the first handler");
  /* A handler stored by one call is called by a later call: five events, in order and with their
     texts. */
  CHECK(p_e2e_raise(5) == 5 && first->count == 5, "a stored handler called by a later call (%d)", first->count);
  CHECK(first->in_order == 5 && first->texts_right == 5, "its events in order, with their texts");
  /* Replacing answers 1, and the later events reach only the new handler, leaving the first's
     count at 5. */
  CHECK(p_e2e_set_handler(on_event_too, second) == 1, "e2e_set_handler: replaced");
  CHECK(p_e2e_raise(2) == 2 && second->count == 2 && first->count == 5, "the new handler alone gets the events");
  CHECK(p_e2e_set_handler(on_event, first) == 1, "the first handler again");
  /* The record is zeroed so the asynchronous run is counted from scratch. */
  memset(first, 0, sizeof *first);
  /* The events come from a thread of the DLL; e2e_wait_raised waits for that thread and answers
     the number of events raised, 100. */
  CHECK(p_e2e_raise_async(100) == 0, "e2e_raise_async");
  CHECK(p_e2e_wait_raised() == 100, "e2e_wait_raised");
  CHECK(first->count == 100 && first->in_order == 100, "100 events of a thread of the DLL's own, in order (%d, %d)",
        first->count, first->in_order);
  CHECK(first->texts_right == 100, "their texts (%d)", first->texts_right);
  /* Clearing the handler must stop events: a later raise answers 0 and the count stays 100. */
  p_e2e_set_handler(NULL, NULL);
  CHECK(p_e2e_raise(4) == 0 && first->count == 100, "cleared: no events");
}

/* Functions the DLL hands back: the caller's own handler comes back as
 * itself; the DLL's functions are called by the caller, with numbers,
 * strings and the caller's context, and give the DLL's results. */
static void case_handed_back(int bits)
{
  struct events *first = high_memory();
  E2E_BINARY operation = NULL;
  E2E_EVENT recorder;
  (void)bits;
  p_e2e_set_handler(NULL, NULL);
  /* Each swap answers the handler stored before it; the caller's own function pointers must come
     back equal to themselves. */
  CHECK(p_e2e_swap_handler(on_event, first) == NULL, "e2e_swap_handler: no handler before");
  CHECK(p_e2e_swap_handler(on_event_too, first) == on_event, "the previous handler is the caller's own function");
  CHECK(p_e2e_swap_handler(NULL, NULL) == on_event_too, "and the one after it");
  CHECK(p_e2e_swap_handler(NULL, NULL) == NULL, "NULL comes back as NULL");
  /* Each returned function pointer is called by this client: 20 + 22, 20 - 22 and -6 * 7. */
  CHECK(p_e2e_operation(0) && p_e2e_operation(0)(20, 22) == 42, "e2e_operation 0: the DLL's add");
  CHECK(p_e2e_operation(1) && p_e2e_operation(1)(20, 22) == -2, "e2e_operation 1: the DLL's subtract");
  CHECK(p_e2e_operation(2) && p_e2e_operation(2)(-6, 7) == -42, "e2e_operation 2: the DLL's multiply");
  /* The same DLL function must come back as the same pointer each time, so pointers can be
     compared. */
  CHECK(p_e2e_operation(0) == p_e2e_operation(0), "the same function of the DLL comes back as the same function");
  CHECK(p_e2e_operation(0) != p_e2e_operation(2), "and another one as another");
  CHECK(p_e2e_operation(9) == NULL, "e2e_operation 9: NULL");
  /* The function is written through an out pointer; the multiply gives 5 * 6 = 30, and 9 writes
     null and answers 0. */
  CHECK(p_e2e_operation_into(2, &operation) == 1 && operation && operation(5, 6) == 30,
        "e2e_operation_into: the DLL's multiply through the place");
  CHECK(p_e2e_operation_into(9, &operation) == 0 && operation == NULL, "e2e_operation_into 9: NULL");
  recorder = p_e2e_recorder();
  CHECK(recorder != NULL, "e2e_recorder");
  if (recorder)
  {
    /* The calls are made by this client into a function of the DLL, with a text, a null text and a
       null context. */
    recorder(3, "twelve chars", first);
    recorder(4, NULL, NULL);
  }
  /* The expected sum reads as 1000 times the sequence plus the text's length plus one for a
     context: 3000 + 12 + 1 for "twelve chars" and 4000 for the call with neither. */
  CHECK(p_e2e_recorded() == 3000 + 12 + 1 + 4000, "the DLL's recorder got the caller's arguments (%d)", p_e2e_recorded());
  CHECK(p_e2e_set_handler(recorder, first) == 0 && p_e2e_raise(2) == 2,
        "the DLL's own function registered as a handler");
  /* Registered as a handler, the recorder gets events 0 and 1 with the seven-character texts,
     adding 0 + 7 + 1 and 1000 + 7 + 1 to 7013. */
  CHECK(p_e2e_recorded() == 7013 + (0 + 7 + 1) + (1000 + 7 + 1), "and called by the DLL (%d)", p_e2e_recorded());
  CHECK(p_e2e_swap_handler(NULL, NULL) == recorder, "it comes back as the same function");
}

/* The va_list twin, called with the arguments of this function. */
static int vformat(char *buffer, int size, const char *format, ...)
{
  /* Builds a real va_list from this function's arguments so the va_list form of the DLL's function
     is tested with the same arguments as the variadic form. */
  int length;
  va_list arguments;
  va_start(arguments, format);
  length = p_e2e_vformat(buffer, size, format, arguments);
  va_end(arguments);
  return length;
}

/* A conversion the bridge does not pass fails the call before the DLL sees
 * it: 0, the last error, and the caller's buffer as it was. */
#define CHECK_FORMAT_REFUSED(call, error, what) \
  do \
  { \
    strcpy(text, "untouched"); \
    SetLastError(0); \
    length = (call); \
    CHECK(length == 0 && GetLastError() == (error) && strcmp(text, "untouched") == 0, \
          "%s: %d, last error %lu, '%s'", what, length, GetLastError(), text); \
  } while (0)

/* printf-style functions: the DLL formats the caller's arguments with its
 * own vsnprintf, so each text is the one a direct call writes. */
static void case_format(int bits)
{
  /* The expected texts for the format calls below, in order; the fourth has "(null)" for a null %s
     and 70000 as %hd, which wraps to 70000 - 65536 = 4464. */
  static const char *const texts[] = {"-42|   ab|7     |   9|xy|Q|%",
                                       "-1234567890123 fedcba9876543210 18446744073709551615", "3.142 0.25 -2.5",
                                       "[(null)] wide 4464"};
  unsigned long long wide = 1ULL << 40;
  char text[256];
  /* %p is printed by the DLL, so its width follows the bitness passed on the command line: 8 hex
     digits for 32 bits, 16 for 64. */
  const char *pointer_text = bits == 32 ? "3000000000 12345678" : "3000000000 0000000012345678";
  /* n stays 0 unless a refused %n is written after all. */
  int length, n = 0;

  /* Exercises width, left alignment, * width, * precision, a char and %% in one call: the 4 is the
     width for 9 and the 2 cuts "xyzzy" to "xy". */
  length = p_e2e_format(text, sizeof text, "%d|%5s|%-6d|%*d|%.*s|%c|%%", -42, "ab", 7, 4, 9, 2, "xyzzy", 'Q');
  CHECK(length == (int)strlen(texts[0]) && strcmp(text, texts[0]) == 0,
        "e2e_format numbers, strings, widths: %d '%s'", length, text);
  length = p_e2e_format(text, sizeof text, "%lld %I64x %llu", -1234567890123LL, 0xfedcba9876543210ULL,
                        18446744073709551615ULL);
  CHECK(strcmp(text, texts[1]) == 0, "e2e_format 64-bit values: %d '%s'", length, text);
  length = p_e2e_format(text, sizeof text, "%.3f %g %.1f", 3.14159, 0.25, -2.5);
  CHECK(strcmp(text, texts[2]) == 0, "e2e_format doubles: %d '%s'", length, text);
  length = p_e2e_format(text, sizeof text, "[%s] %ls %hd", (char *)NULL, L"wide", 70000);
  CHECK(strcmp(text, texts[3]) == 0, "e2e_format null and wide strings: %d '%s'", length, text);
  length = p_e2e_format(text, sizeof text, "%zu %p", (size_t)3000000000U, (void *)(ULONG_PTR)0x12345678);
  CHECK(strcmp(text, pointer_text) == 0, "e2e_format %%zu %%p: %d '%s'", length, text);
  /* Into 8 bytes only "truncat" and a terminator fit; only those 7 characters are compared. */
  length = p_e2e_format(text, 8, "%s", "truncated by the DLL");
  CHECK(length != 0 && strncmp(text, "truncate", 7) == 0, "e2e_format into 8 bytes: %d '%.8s'", length, text);

  /* The same formats again through the va_list form, which must give the same texts. */
  length = vformat(text, sizeof text, "%d|%5s|%-6d|%*d|%.*s|%c|%%", -42, "ab", 7, 4, 9, 2, "xyzzy", 'Q');
  CHECK(length == (int)strlen(texts[0]) && strcmp(text, texts[0]) == 0,
        "e2e_vformat numbers, strings, widths: %d '%s'", length, text);
  length = vformat(text, sizeof text, "%lld %I64x %llu", -1234567890123LL, 0xfedcba9876543210ULL,
                   18446744073709551615ULL);
  CHECK(strcmp(text, texts[1]) == 0, "e2e_vformat 64-bit values: %d '%s'", length, text);
  length = vformat(text, sizeof text, "%zu %p", (size_t)3000000000U, (void *)(ULONG_PTR)0x12345678);
  CHECK(strcmp(text, pointer_text) == 0, "e2e_vformat %%zu %%p: %d '%s'", length, text);
  length = vformat(text, sizeof text, "no arguments");
  CHECK(length == 12 && strcmp(text, "no arguments") == 0, "e2e_vformat without arguments: %d '%s'", length, text);
  /* The refused conversions below are checked only through the wrapper; a direct call would pass
     them to the DLL. */
  if (!through_bridge)
    return;

  /* %n would write through a caller's pointer; refused, it must leave n at 0 and the buffer as
     "untouched". */
  CHECK_FORMAT_REFUSED(p_e2e_format(text, sizeof text, "abc%n", &n), ERROR_INVALID_PARAMETER, "%n refused");
  CHECK(n == 0, "%%n wrote nothing: %d", n);
  CHECK_FORMAT_REFUSED(vformat(text, sizeof text, "%d %n", 1, &n), ERROR_INVALID_PARAMETER, "%n refused (va_list)");
  CHECK_FORMAT_REFUSED(p_e2e_format(text, sizeof text, "%Lf", 1.0), ERROR_INVALID_PARAMETER, "%Lf refused");
  CHECK_FORMAT_REFUSED(p_e2e_format(text, sizeof text, "%d %y", 1, 2), ERROR_INVALID_PARAMETER,
                       "an unknown conversion");
  /* Only for a 64-bit client and a 32-bit server: 2^40 as a size does not fit the server's size_t
     and must fail with ERROR_ARITHMETIC_OVERFLOW. */
  if (bits == 32 && sizeof(size_t) == 8)
    CHECK_FORMAT_REFUSED(p_e2e_format(text, sizeof text, "%zu", (size_t)wide), ERROR_ARITHMETIC_OVERFLOW,
                         "a size wider than the DLL's");
  /* A refused call must not disturb the next one. */
  length = p_e2e_format(text, sizeof text, "%d", 5);
  CHECK(length == 1 && strcmp(text, "5") == 0, "e2e_format after a refused call: %d '%s'", length, text);
}

#define E2E_BIG_BUFFER 100000

static void case_length_buffers(int bits)
{
  /* 16 + 48 bytes so that bytes past the length given to the DLL can be checked for being
     untouched. */
  unsigned char small[16 + 48], expected[64];
  /* 100000-byte buffers on the heap, far larger than E2E_BUFFER_SIZE, for buffers whose length is
     given by an argument. */
  unsigned char *big = (unsigned char *)malloc(E2E_BIG_BUFFER), *big_expected = (unsigned char *)malloc(E2E_BIG_BUFFER);
  unsigned char block[E2E_BUFFER_SIZE];
  unsigned long length;
  int i;
  (void)bits;
  /* 0xee marks bytes the DLL must not write; only the 16 given in the length may change. */
  memset(small, 0xee, sizeof small);
  CHECK(p_e2e_fill_bytes(small, 16, 5) == 16, "e2e_fill_bytes of 16 bytes");
  e2e_pattern(expected, 16, 5);
  CHECK(memcmp(small, expected, 16) == 0, "16 bytes filled");
  for (i = 16; i < (int)sizeof small; i++)
    CHECK(small[i] == 0xee, "byte %d after the caller's 16 was written: %02x", i, small[i]);

  memset(big, 0, E2E_BIG_BUFFER);
  CHECK(p_e2e_fill_bytes(big, E2E_BIG_BUFFER, 9) == E2E_BIG_BUFFER, "e2e_fill_bytes of 100000 bytes");
  e2e_pattern(big_expected, E2E_BIG_BUFFER, 9);
  CHECK(memcmp(big, big_expected, E2E_BIG_BUFFER) == 0, "100000 bytes filled");
  CHECK(p_e2e_sum_bytes(big_expected, E2E_BIG_BUFFER) == e2e_checksum_of(big_expected, E2E_BIG_BUFFER),
        "e2e_sum_bytes of 100000 bytes");
  /* A length of 16 over the large buffer must sum just those 16 bytes. */
  CHECK(p_e2e_sum_bytes(big_expected, 16) == e2e_checksum_of(big_expected, 16), "e2e_sum_bytes of 16 bytes");
  CHECK(p_e2e_sum_bytes64(big_expected, E2E_BIG_BUFFER) == e2e_checksum_of(big_expected, E2E_BIG_BUFFER),
        "e2e_sum_bytes64 of 100000 bytes");
  if (through_bridge)
  {
    /* No buffer of the other side can be that long: the call is not made. */
    SetLastError(0);
    /* 0x100000010 is 2^32 + 16, more than a 32-bit length can hold; the wrapper refuses before the
       call with 0 and ERROR_ARITHMETIC_OVERFLOW. */
    CHECK(p_e2e_sum_bytes64(big_expected, 0x100000010ULL) == 0 && GetLastError() == ERROR_ARITHMETIC_OVERFLOW,
          "e2e_sum_bytes64 of 2^32 + 16 bytes fails with ERROR_ARITHMETIC_OVERFLOW: %lu", GetLastError());
  }

  memset(small, 0xee, sizeof small);
  /* The length is in and out: 60 offered, the DLL writes 40 bytes, stores 40 back and answers 40;
     the rest of the 64 bytes must stay 0xee. */
  length = 60;
  CHECK(p_e2e_read_bytes(small, &length, 3) == 40 && length == 40, "e2e_read_bytes reports 40: %lu", length);
  e2e_pattern(expected, 40, 3);
  CHECK(memcmp(small, expected, 40) == 0, "the 40 bytes written");
  for (i = 40; i < (int)sizeof small; i++)
    CHECK(small[i] == 0xee, "byte %d after the 40 written: %02x", i, small[i]);

  /* void pointers with a length are byte buffers */
  CHECK(p_e2e_sum_void(big_expected, E2E_BIG_BUFFER) == e2e_checksum_of(big_expected, E2E_BIG_BUFFER),
        "e2e_sum_void of 100000 bytes");
  memset(small, 0xee, sizeof small);
  p_e2e_fill_void(small, 16, 8);
  e2e_pattern(expected, 16, 8);
  CHECK(memcmp(small, expected, 16) == 0, "e2e_fill_void: 16 bytes filled");
  for (i = 16; i < (int)sizeof small; i++)
    CHECK(small[i] == 0xee, "e2e_fill_void: byte %d after the caller's 16 was written: %02x", i, small[i]);

  e2e_pattern(block, E2E_BUFFER_SIZE, 17);
  /* A buffer without a length argument is taken as E2E_BUFFER_SIZE bytes, the 1024 named in the
     message. */
  CHECK(p_e2e_checksum_1k(block) == e2e_checksum_of(block, E2E_BUFFER_SIZE), "a buffer without length: 1024 bytes");
  free(big);
  free(big_expected);
}

static void case_several(int bits)
{
  (void)bits;
  /* Two functions checked together under one case name: 101, and 20 doubled plus one. */
  CHECK(p_e2e_first() == 101, "e2e_first: %d", p_e2e_first());
  CHECK(p_e2e_second(20) == 41, "e2e_second: %d", p_e2e_second(20));
}

static void case_enum_result(int bits)
{
  (void)bits;
  /* The enum result wraps: green gives blue, blue gives red. */
  CHECK(p_e2e_next_color(E2E_GREEN) == E2E_BLUE, "e2e_next_color(E2E_GREEN): %d", p_e2e_next_color(E2E_GREEN));
  CHECK(p_e2e_next_color(E2E_BLUE) == E2E_RED, "e2e_next_color(E2E_BLUE)");
}

static void case_union_result(int bits)
{
  (void)bits;
  /* A union returned by value must keep its int member. */
  CHECK(p_e2e_make_value(0x01020304).as_int == 0x01020304, "e2e_make_value: %x", p_e2e_make_value(0x01020304).as_int);
}

static void case_null_results(int bits)
{
  char expected_name[64];
  E2E_POINT *origin;
  (void)bits;
  /* A null pointer result must stay null for a struct pointer, a byte buffer and a string alike;
     other arguments give real results. */
  CHECK(p_e2e_maybe_origin(0) == NULL, "a null structure pointer result");
  origin = p_e2e_maybe_origin(2);
  CHECK(origin && origin->x == 12 && origin->y == 18, "e2e_maybe_origin(2)");
  CHECK(p_e2e_maybe_bytes(0) == NULL, "a null buffer result");
  CHECK(p_e2e_maybe_bytes(3) != NULL, "e2e_maybe_bytes(3)");
  CHECK(p_e2e_maybe_name(0) == NULL, "a null string result");
  e2e_name_of(expected_name, sizeof expected_name, 5);
  CHECK(p_e2e_maybe_name(5) && strcmp(p_e2e_maybe_name(5), expected_name) == 0, "e2e_maybe_name(5)");
}

static void case_long_name(int bits)
{
  char *name = p_e2e_long_name();
  /* Through the wrapper the test expects the string cut to 1024 characters, directly its full
     E2E_LONG_NAME_LENGTH. */
  size_t expected = through_bridge ? 1024 : E2E_LONG_NAME_LENGTH, i;
  (void)bits;
  CHECK(name && strlen(name) == expected, "e2e_long_name: %u characters", name ? (unsigned)strlen(name) : 0);
  /* Stops at the first wrong character so a bad string gives one failure, not one per character. */
  for (i = 0; name && i < expected; i++)
    if (name[i] != e2e_long_name_char((int)i))
    {
      CHECK(0, "e2e_long_name[%u]", (unsigned)i);
      break;
    }
}

static void case_blob(int bits)
{
  /* 0 gives a blob with a null data pointer; 16 and 5000 give buffers whose length is the dataLen
     member. */
  static const int lengths[] = {0, 16, 5000};
  unsigned char expected[5000];
  size_t i;
  (void)bits;
  for (i = 0; i < sizeof lengths / sizeof lengths[0]; i++)
  {
    E2E_BLOB blob = p_e2e_make_blob(lengths[i]);
    CHECK(blob.id == lengths[i] && blob.dataLen == (unsigned)lengths[i], "e2e_make_blob(%d): %d %u", lengths[i],
          blob.id, blob.dataLen);
    if (lengths[i] == 0)
    {
      CHECK(blob.data == NULL, "a null buffer member stays null");
      continue;
    }
    /* The pattern's seed is the length itself, so e2e_make_blob(16) holds the pattern of seed 16. */
    e2e_pattern(expected, lengths[i], lengths[i]);
    CHECK(blob.data && memcmp(blob.data, expected, lengths[i]) == 0, "e2e_make_blob(%d): its buffer", lengths[i]);
  }
}

static void case_stdcall_pointers(int bits)
{
  char expected_name[64];
  E2E_POINT *origin;
  (void)bits;
  e2e_name_of(expected_name, sizeof expected_name, 4);
  /* The same pointer results as before, from stdcall functions. */
  CHECK(p_e2e_stdcall_name(4) && strcmp(p_e2e_stdcall_name(4), expected_name) == 0, "e2e_stdcall_name(4)");
  origin = p_e2e_stdcall_origin(4);
  CHECK(origin && origin->x == 14 && origin->y == 16, "e2e_stdcall_origin(4)");
}

/* What the DLL allocated goes back to it as its own pointer, also after
 * other results; a function that returns one static buffer returns one
 * pointer through the bridge too. */
static void case_owned(int bits)
{
  char *hello, *world, *first, *second;
  int i;
  (void)bits;
  /* The DLL counts texts it allocated and not yet freed; the count must start at 0. */
  CHECK(p_e2e_live_texts() == 0, "live texts at the start: %d", p_e2e_live_texts());
  hello = p_e2e_dup_text("hello");
  world = p_e2e_dup_text("world");
  CHECK(hello && strcmp(hello, "hello") == 0, "e2e_dup_text(\"hello\"): '%s'", hello ? hello : "(null)");
  CHECK(world && strcmp(world, "world") == 0 && world != hello, "a second text has its own copy");
  CHECK(p_e2e_live_texts() == 2, "two live texts: %d", p_e2e_live_texts());
  /* Freeing hello must lower the count to 1, which shows the pointer handed back is the DLL's own
     allocation, and world must still read back intact. */
  p_e2e_free_text(hello);
  CHECK(p_e2e_live_texts() == 1, "e2e_free_text got the DLL's pointer: %d live", p_e2e_live_texts());
  CHECK(p_e2e_add(2, 40) == 42, "a call after e2e_free_text");
  CHECK(world && strcmp(world, "world") == 0, "the other copy after a free: '%s'", world ? world : "(null)");
  p_e2e_free_text(world);
  /* Freeing null must be accepted and change nothing. */
  p_e2e_free_text(NULL);
  CHECK(p_e2e_live_texts() == 0, "every text freed: %d", p_e2e_live_texts());

  /* 300 allocate-and-free rounds must leave nothing live. */
  for (i = 0; i < 300; i++)
    p_e2e_free_text(p_e2e_dup_text("again"));
  CHECK(p_e2e_live_texts() == 0, "300 texts made and freed: %d live", p_e2e_live_texts());

  /* The DLL keeps one static buffer: the second call overwrites it with "shared 2", and both
     results must be the same pointer. */
  first = p_e2e_shared_text(1);
  CHECK(first && strcmp(first, "shared 1") == 0, "e2e_shared_text(1): '%s'", first ? first : "(null)");
  second = p_e2e_shared_text(2);
  CHECK(second == first, "one static buffer is one pointer: %p %p", (void *)first, (void *)second);
  CHECK(second && strcmp(second, "shared 2") == 0, "e2e_shared_text(2): '%s'", second ? second : "(null)");
  /* After pointer results have been copied, a value that is no result must still pass unchanged. */
  CHECK(p_e2e_slot_value((void *)(ULONG_PTR)0x12340) == 0x12340, "a void pointer that is no copy passes as it was");
}

/* Maps the case names of the command line to the functions; run_checks runs them in this order. */
static const struct
{
  const char *name;
  void (*run)(int bits);
} cases[] = {
  {"pointer_bits", case_pointer_bits}, {"counter", case_counter}, {"add", case_add},
  {"scale", case_scale}, {"mul64", case_mul64}, {"process_id", case_process_id},
  {"make_point", case_make_point}, {"make_packet", case_make_packet}, {"name", case_name},
  {"bytes", case_bytes}, {"origin", case_origin}, {"table", case_table}, {"stdcall", case_stdcall},
  {"length", case_length}, {"upper", case_upper}, {"checksum", case_checksum}, {"fill", case_fill},
  {"arrays", case_arrays}, {"sized_arrays", case_sized_arrays}, {"divmod", case_divmod},
  {"wide_out", case_wide_out}, {"area", case_area}, {"move", case_move}, {"flags", case_flags},
  {"value_bits", case_value_bits}, {"handles", case_handles}, {"handle_pointers", case_handle_pointers},
  {"handle_arrays", case_handle_arrays},
  {"callbacks", case_callbacks}, {"stored_callbacks", case_stored_callbacks}, {"handed_back", case_handed_back},
  {"format", case_format},
  {"length_buffers", case_length_buffers}, {"several", case_several}, {"enum_result", case_enum_result},
  {"union_result", case_union_result}, {"null_results", case_null_results}, {"long_name", case_long_name},
  {"blob", case_blob}, {"stdcall_pointers", case_stdcall_pointers},
  {"owned", case_owned},
};

/* Runs the named cases, or every case but those named after "-". */
static int run_checks(int bits, int count, char **names)
{
  size_t i;
  /* excluding is 1 when the first name is "-": the loop over names then starts at 1, skipping the
     "-". */
  int j, excluding = count > 0 && strcmp(names[0], "-") == 0;
  for (i = 0; i < sizeof cases / sizeof cases[0]; i++)
  {
    int named = 0;
    for (j = excluding; j < count; j++)
      named |= strcmp(names[j], cases[i].name) == 0;
    /* A case runs when no names were given, or when its being named differs from excluding: for
       "add scale" only those two run; for "- add" every case but add runs. */
    if (count == 0 || named != excluding)
      cases[i].run(bits);
  }
  return report();
}

/* Threads use only results that live in the caller's memory: a pointer
 * result's copy in the wrapper DLL is shared by every call that gets the
 * same pointer of the DLL. */
static DWORD WINAPI thread_calls(void *argument)
{
  /* id is 1 to 4, passed in the thread argument as an integer. */
  int id = (int)(INT_PTR)argument, i;
  for (i = 0; i < 200; i++)
  {
    int quotient = 0, remainder = 0, values[3] = {id, i, 1};
    CHECK(p_e2e_add(id * 1000, i) == id * 1000 + i, "thread %d: e2e_add", id);
    /* i*7 + id divided by 7 is i remainder id, because id is below 7: for i 3 and id 2, 23 gives 3
       remainder 2. */
    p_e2e_divmod(i * 7 + id, 7, &quotient, &remainder);
    CHECK(quotient == i && remainder == id, "thread %d: e2e_divmod %d %d", id, quotient, remainder);
    /* The array is the caller's stack memory, so each thread's data must stay its own. */
    CHECK(p_e2e_sum_n(3, values) == id + i + 1, "thread %d: e2e_sum_n", id);
    E2E_POINT point = p_e2e_make_point(id, i);
    /* make_point doubles y, as in case_make_point. */
    CHECK(point.x == id && point.y == 2 * i, "thread %d: e2e_make_point", id);
    /* Threads with different callbacks at once, also each in a
     * single-threaded apartment of its own (the wrapper's option S). */
    if (i % 20 == 0)
      CHECK(p_e2e_apply_all(id % 2 ? identity : plus_thousand, 10) == (id % 2 ? 45 : 10045),
            "thread %d: e2e_apply_all", id);
  }
  return 0;
}

/* A manual-reset event, so one SetEvent releases every waiting thread. */
static HANDLE start_together;
/* Written by the four threads, one element each at id - 1, and read after all have ended. */
static unsigned long first_call_pids[4];

/* The first calls of four threads at the same moment: one connection, one
 * server for all of them. */
static DWORD WINAPI thread_first_call(void *argument)
{
  int id = (int)(INT_PTR)argument;
  WaitForSingleObject(start_together, INFINITE);
  /* The first call of each thread records which server process answered it. */
  first_call_pids[id - 1] = p_e2e_process_id();
  return thread_calls(argument);
}

static int run_threads(int bits, int together)
{
  HANDLE threads[4];
  int i;
  if (together)
  {
    /* Created unsignaled; the four threads block on it until SetEvent. */
    start_together = CreateEventA(NULL, TRUE, FALSE, NULL);
    for (i = 0; i < 4; i++)
      threads[i] = CreateThread(NULL, 0, thread_first_call, (void *)(INT_PTR)(i + 1), 0, NULL);
    /* Gives the threads time to reach the wait, so their first calls start as close together as
       possible. */
    Sleep(100);
    SetEvent(start_together);
    WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    for (i = 0; i < 4; i++)
    {
      CloseHandle(threads[i]);
      /* All four first calls must have reached the same nonzero server process. */
      CHECK(first_call_pids[i] != 0 && first_call_pids[i] == first_call_pids[0],
            "thread %d's first call reached server %lu, thread 1's %lu", i + 1, first_call_pids[i], first_call_pids[0]);
    }
    CHECK(p_e2e_pointer_bits() == bits, "a call from the main thread after the threads");
    return report();
  }
  /* In this mode the main thread calls first, so the threads start on an existing connection. */
  CHECK(p_e2e_pointer_bits() == bits, "first call from the main thread");
  for (i = 0; i < 4; i++)
    threads[i] = CreateThread(NULL, 0, thread_calls, (void *)(INT_PTR)(i + 1), 0, NULL);
  WaitForMultipleObjects(4, threads, TRUE, INFINITE);
  for (i = 0; i < 4; i++)
    CloseHandle(threads[i]);
  return report();
}

static int run_memory(HMODULE module, const char *name)
{
  char symbol_name[256];
  /* Addresses are kept in 64 bits whatever the width used for the call. */
  typedef unsigned long long address_t;
  /* The services' address width is the server's: 32-bit addresses for a
   * 32-bit server (unsigned long), 64-bit ones for a 64-bit server. */
  int wide = sizeof(void *) == 4;
  unsigned char written[256], read_back[256];
  int i;

  /* The services' names are the given name followed by _AllocHeap, _FreeHeap, _WriteMem and
     _ReadMem; a missing one ends the client. */
  snprintf(symbol_name, sizeof symbol_name, "%s_AllocHeap", name);
  void *alloc_heap = symbol(module, symbol_name);
  snprintf(symbol_name, sizeof symbol_name, "%s_FreeHeap", name);
  void *free_heap = symbol(module, symbol_name);
  snprintf(symbol_name, sizeof symbol_name, "%s_WriteMem", name);
  void *write_mem = symbol(module, symbol_name);
  snprintf(symbol_name, sizeof symbol_name, "%s_ReadMem", name);
  void *read_mem = symbol(module, symbol_name);

  /* Bytes 255 down to 0, so each position holds a distinct value. */
  for (i = 0; i < 256; i++)
    written[i] = (unsigned char)(255 - i);
  memset(read_back, 0, sizeof read_back);

  address_t address, freed;
  /* A 32-bit client calls the services with 64-bit addresses, a 64-bit client with 32-bit ones. */
  if (wide)
  {
    /* Allocates 256 bytes, writes them, reads them back into read_back and frees the address;
       FreeHeap must answer 0. */
    address = ((unsigned long long(__stdcall *)(unsigned long))alloc_heap)(256);
    ((void(__stdcall *)(unsigned long long, void *, unsigned long))write_mem)(address, written, 256);
    ((void(__stdcall *)(void *, unsigned long long, unsigned long))read_mem)(read_back, address, 256);
    freed = ((unsigned long long(__stdcall *)(unsigned long long))free_heap)(address);
  }
  else
  {
    address = ((unsigned long(__stdcall *)(unsigned long))alloc_heap)(256);
    ((void(__stdcall *)(unsigned long, void *, unsigned long))write_mem)((unsigned long)address, written, 256);
    ((void(__stdcall *)(void *, unsigned long, unsigned long))read_mem)(read_back, (unsigned long)address, 256);
    freed = ((unsigned long(__stdcall *)(unsigned long))free_heap)((unsigned long)address);
  }
  /* The results are checked after all four calls, which have run even when the allocation answered
     0. */
  CHECK(address != 0, "AllocHeap returned 0");
  CHECK(memcmp(written, read_back, 256) == 0, "ReadMem returns what WriteMem wrote");
  CHECK(freed == 0, "FreeHeap returned %llu", freed);
  return report();
}

/* Exit status 0 when the process has ended within the time; an OpenProcess failure also gives 0,
   as for a process that no longer exists. */
static int wait_for_exit(unsigned long pid, unsigned long milliseconds)
{
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process)
    return 0;
  DWORD result = WaitForSingleObject(process, milliseconds);
  CloseHandle(process);
  return result == WAIT_OBJECT_0 ? 0 : 1;
}

static int run_hold(const char *release_file)
{
  /* Flushed at once so a harness reading this output learns the pid while the client still holds
     its connection. */
  printf("server %lu\n", p_e2e_process_id());
  fflush(stdout);
  /* Polls every 100 ms until the release file exists. */
  while (GetFileAttributesA(release_file) == INVALID_FILE_ATTRIBUTES)
    Sleep(100);
  /* The first call after the wait must still reach a working server. */
  CHECK(p_e2e_add(1, 1) == 2, "call after the release");
  return report();
}

/* A second thread that called before the server ended and calls again
 * after the bridge has a new server: its old link must be replaced. */
struct killed_worker
{
  /* A manual-reset event the main thread signals once the new server is up. */
  HANDLE go;
  /* Both start at -1, which the main thread reads as "not yet called". */
  int before, after;
  unsigned long pid_after;
};

static DWORD WINAPI killed_worker_main(void *parameter)
{
  struct killed_worker *worker = parameter;
  /* The first call links this thread to the first server before it is ended. */
  worker->before = p_e2e_add(2, 3);
  WaitForSingleObject(worker->go, INFINITE);
  /* Called after the new server is up, through the link from before the end. */
  worker->after = p_e2e_add(5, 6);
  worker->pid_after = p_e2e_process_id();
  return 0;
}

/* The server is ended under the client. The next call fails within a
 * bounded time and says why through GetLastError; the calls of the next
 * second fail at once with RPC_S_SERVER_UNAVAILABLE and start no server;
 * after that the next call starts a new server and every thread's calls
 * work again. */
static int run_killed(void)
{
  /* go is created unsignaled, so the worker stops after its first call. */
  struct killed_worker worker = {CreateEventA(NULL, TRUE, FALSE, NULL), -1, -1, 0};
  unsigned long pid = p_e2e_process_id();
  CHECK(p_e2e_add(20, 22) == 42, "a call before the server ends");
  HANDLE thread = CreateThread(NULL, 0, killed_worker_main, &worker, 0, NULL);
  /* Waits for the worker's first call so its link exists before the server is ended. */
  while (worker.before == -1)
    Sleep(10);
  CHECK(worker.before == 5, "the second thread's call before the server ends: %d", worker.before);
  HANDLE server = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  CHECK(server != NULL, "cannot open the server process %lu", pid);
  if (!server)
    return report();
  /* Ended with exit code 9 and waited for up to 10 seconds, so the calls below start after the
     server is gone. */
  TerminateProcess(server, 9);
  CHECK(WaitForSingleObject(server, 10000) == WAIT_OBJECT_0, "server %lu does not end", pid);
  CloseHandle(server);

  DWORD start = GetTickCount();
  /* Cleared so the error read after the call is the one that call set. */
  SetLastError(0);
  int first = p_e2e_add(20, 22);
  DWORD error = GetLastError();
  DWORD first_time = GetTickCount() - start;
  printf("first call after the end of the server: %d, error %lu, after %lu ms\n", first, error, first_time);
  CHECK(first == 0, "first call after the end of the server returned %d", first);
  /* The failure may be reported as the server unavailable or as a failed call, depending on when
     the loss is found. */
  CHECK(error == RPC_S_SERVER_UNAVAILABLE || error == RPC_S_CALL_FAILED || error == RPC_S_CALL_FAILED_DNE,
        "first call after the end of the server: last error %lu", error);
  /* Bounded at 60 seconds so a hang shows as a failure. */
  CHECK(first_time < 60000, "first call after the end of the server took %lu ms", first_time);

  start = GetTickCount();
  SetLastError(0);
  int later = p_e2e_add(1, 2);
  error = GetLastError();
  E2E_POINT point = p_e2e_make_point(3, 4);
  char *name = p_e2e_name(1);
  /* -1 marks out-parameters the failing call must not write. */
  int quotient = -1, remainder = -1;
  p_e2e_divmod(9, 2, &quotient, &remainder);
  unsigned long pid_meanwhile = p_e2e_process_id();
  DWORD later_time = GetTickCount() - start;
  printf("calls in the second after: %lu ms\n", later_time);
  /* Each call within the second after the failure returns its type's default: 0, a zeroed point
     and null. */
  CHECK(later == 0 && point.x == 0 && point.y == 0 && name == NULL && pid_meanwhile == 0,
        "calls in the second after the failure return defaults");
  CHECK(error == RPC_S_SERVER_UNAVAILABLE, "calls in the second after the failure: last error %lu", error);
  CHECK(quotient == -1 && remainder == -1, "failing calls leave out-parameters alone");
  /* These calls must fail at once, in under 500 ms for all of them together. */
  CHECK(later_time < 500, "failing calls took %lu ms", later_time);

  /* 1100 ms passes the one-second window, so the next call may start a new server. */
  Sleep(1100);
  start = GetTickCount();
  int again = p_e2e_add(1, 2);
  DWORD again_time = GetTickCount() - start;
  unsigned long new_pid = p_e2e_process_id();
  printf("first call a second later: %d after %lu ms, server %lu\n", again, again_time, new_pid);
  CHECK(again == 3, "the call a second later starts a new server: %d", again);
  /* The new server must be another process than the one ended. */
  CHECK(new_pid != 0 && new_pid != pid, "a new server process: %lu (was %lu)", new_pid, pid);
  quotient = remainder = -1;
  p_e2e_divmod(9, 2, &quotient, &remainder);
  CHECK(quotient == 4 && remainder == 1, "out-parameters through the new server: %d %d", quotient, remainder);

  /* Releases the worker to call through its old link after the new server exists. */
  SetEvent(worker.go);
  CHECK(WaitForSingleObject(thread, 60000) == WAIT_OBJECT_0, "the second thread does not end");
  /* 5 + 6 is 11, and the worker must have reached the same new server as the main thread. */
  CHECK(worker.after == 11 && worker.pid_after == new_pid, "the second thread after the new server: %d, server %lu",
        worker.after, worker.pid_after);
  CloseHandle(thread);
  CloseHandle(worker.go);
  return report();
}

int main(int argc, char **argv)
{
  /* Unbuffered so every line, including the pid printed by hold, reaches the reader at once. */
  setvbuf(stdout, NULL, _IONBF, 0);
  /* waitexit takes a pid instead of a DLL, so it is handled before any DLL is loaded. */
  if (argc == 4 && strcmp(argv[1], "waitexit") == 0)
    return wait_for_exit(strtoul(argv[2], NULL, 10), strtoul(argv[3], NULL, 10));
  if (argc < 3)
  {
    printf("usage: e2e_client check|threads|memory|hold|killed <dll> [...]\n");
    return 2;
  }
  HMODULE module = load(argv[2]);
  /* The memory mode resolves only the memory services, so it comes before resolve and works on a
     DLL without the e2e exports. */
  if (strcmp(argv[1], "memory") == 0 && argc == 4)
    return run_memory(module, argv[3]);
  resolve(module);
  /* A DLL exporting the memory service e2etest_ReadMem is taken to be a wrapper DLL; the cases
     then expect the wrapper's documented failures. */
  through_bridge = GetProcAddress(module, "e2etest_ReadMem") != NULL;
  if (strcmp(argv[1], "check") == 0 && argc >= 4)
    return run_checks(atoi(argv[3]), argc - 4, argv + 4);
  if (strcmp(argv[1], "threads") == 0 && argc == 4)
    return run_threads(atoi(argv[3]), 0);
  if (strcmp(argv[1], "first_calls") == 0 && argc == 4)
    return run_threads(atoi(argv[3]), 1);
  if (strcmp(argv[1], "hold") == 0 && argc == 4)
    return run_hold(argv[3]);
  /* The killed mode ignores any further arguments. */
  if (strcmp(argv[1], "killed") == 0)
    return run_killed();
  printf("unknown mode %s\n", argv[1]);
  return 2;
}
