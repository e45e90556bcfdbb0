/*
 * e2etest: the DLL that the end-to-end tests wrap. One function for every
 * kind of result and parameter the bridge forwards; every result follows a
 * formula of e2e_formulas.h, so a client can compute what to expect.
 * Self-contained on purpose (it includes only <stdarg.h>, for va_list):
 * Tarnwick reads this header.
 */
#ifndef E2ETEST_H
#define E2ETEST_H

#include <stdarg.h>

#define E2E_TABLE_SIZE 8
#define E2E_BUFFER_SIZE 1024

typedef struct e2e_point
{
    int x;
    int y;
} E2E_POINT;

typedef struct e2e_rect
{
    E2E_POINT origin;
    int width;
    int height;
    char *label;
} E2E_RECT;

/* A chunk of bytes inside a packet: a buffer nested one level down. */
typedef struct e2e_chunk
{
    int tag;
    unsigned char *payload;
} E2E_CHUNK;

typedef struct e2e_packet
{
    int id;
    unsigned char *data;
    E2E_CHUNK chunk;
} E2E_PACKET;

typedef struct e2e_flags
{
    unsigned int enabled : 1;
    unsigned int level : 3;
    unsigned int mode : 4;
    unsigned int count : 8;
} E2E_FLAGS;

typedef union e2e_value
{
    int as_int;
    float as_float;
    unsigned char bytes[4];
} E2E_VALUE;

/* Results of every class */
void e2e_set_counter(int value);
int e2e_get_counter(void);
int e2e_add(int a, int b);
double e2e_scale(double value, float factor);
__int64 e2e_mul64(__int64 a, int b);
unsigned long e2e_process_id(void);
int e2e_pointer_bits(void);
E2E_POINT e2e_make_point(int x, int y);
E2E_PACKET e2e_make_packet(int id);
char *e2e_name(int index);
unsigned char *e2e_bytes(int seed);
E2E_POINT *e2e_origin(int shift);
int (*e2e_table(int base))[E2E_TABLE_SIZE];
int __stdcall e2e_stdcall(char c, short s, double d);

/* Parameters of every kind */
int e2e_length(const char *text);
void e2e_upper(char *text);
unsigned int e2e_checksum(const unsigned char *data, int count);
void e2e_fill(unsigned char *data, int count, int seed);
int e2e_sum4(const int values[4]);
void e2e_double4(int values[4]);
int e2e_sum_n(int count, const int values[count]);
void e2e_scale_n(int count, int values[count], int factor);
void e2e_divmod(int a, int b, int *quotient, int *remainder);
void e2e_wide_out(__int64 *value);
int e2e_area(const E2E_RECT *rect);
void e2e_move(E2E_POINT *point, int dx, int dy);
int e2e_flags_value(E2E_FLAGS flags);
int e2e_value_bits(E2E_VALUE value);

/* Opaque handles: a structure the header never completes, a DECLARE_HANDLE
 * type and void pointers. The caller only passes them back. */
typedef struct e2e_counter E2E_COUNTER;
struct e2e_token__ { int unused; };
typedef struct e2e_token__ *E2E_TOKEN;
E2E_COUNTER *e2e_counter_create(int start);
int e2e_counter_next(E2E_COUNTER *counter);
void e2e_counter_destroy(E2E_COUNTER *counter);
E2E_TOKEN e2e_token(int id);
int e2e_token_id(E2E_TOKEN token);
void *e2e_slot(int id);
unsigned long e2e_slot_value(const void *slot);

/* Handles through pointers to them: created into the caller's pointer,
 * replaced by another object, destroyed by setting it to NULL, read only;
 * arrays of them with their counts; and a structure the header completes
 * that the DLL owns all the same. */
int e2e_counter_open(int start, E2E_COUNTER **counter);
int e2e_counter_renew(E2E_COUNTER **counter, int start);
void e2e_counter_close(E2E_COUNTER **counter);
int e2e_counter_peek(E2E_COUNTER *const *counter);
int e2e_counters_open(E2E_COUNTER **counters, int count, int start);
int e2e_counters_sum(E2E_COUNTER *const *counters, int count);
void e2e_counters_close(E2E_COUNTER **counters, int count);
typedef struct e2e_tally
{
  int total;
  int count;
} *E2E_TALLY;
int e2e_tally_open(E2E_TALLY *tally, int start);
int e2e_tally_add(E2E_TALLY tally, int value);
void e2e_tally_close(E2E_TALLY tally);

/* Callbacks: called while the call runs (one, many, a sort with the
 * caller's context), stored by one call and called by later ones or by a
 * thread of the DLL's own, and with a string and a sized buffer */
typedef int (*E2E_CALLBACK)(int value);
int e2e_apply(E2E_CALLBACK callback, int value);
int e2e_apply_all(E2E_CALLBACK callback, int count);
typedef int (*E2E_COMPARE)(int a, int b, void *context);
int e2e_sort(int items[8], E2E_COMPARE compare, void *context);
typedef void (__stdcall *E2E_EVENT)(int sequence, const char *text, void *user);
int e2e_set_handler(E2E_EVENT handler, void *user);
int e2e_raise(int count);
int e2e_raise_async(int count);
int e2e_wait_raised(void);
typedef int (*E2E_DATA)(const char *name, const unsigned char *data, int size, void *user);
int e2e_emit_data(E2E_DATA sink, void *user, int seed);
typedef int (*E2E_VISIT)(const E2E_POINT *point, int *weight, char *label, void *user);
int e2e_visit_points(E2E_VISIT visit, int count, void *user);

/* Functions the DLL hands back: the handler it had (the caller's own
 * function again), and functions of its own that the caller calls: an
 * operation by number as the result or through a place for it, and a
 * recorder of events whose sum e2e_recorded gives */
E2E_EVENT e2e_swap_handler(E2E_EVENT handler, void *user);
typedef int (*E2E_BINARY)(int a, int b);
E2E_BINARY e2e_operation(int which);
int e2e_operation_into(int which, E2E_BINARY *operation);
E2E_EVENT e2e_recorder(void);
int e2e_recorded(void);

/* A function that cannot cross: a variable argument list without a format */
int e2e_sum_ints(int count, ...);

/* printf-style functions, and the twin that takes a va_list: the DLL
 * formats with its own vsnprintf */
int e2e_format(char *buffer, int size, const char *format, ...);
int e2e_vformat(char *buffer, int size, const char *format, va_list arguments);

/* Buffers with the length the header names, and one without */
unsigned int e2e_fill_bytes(unsigned char *dest, unsigned int size, int seed);
unsigned int e2e_sum_bytes(const unsigned char *data, unsigned int len);
/* A 64-bit count, as libsodium's "unsigned long long mlen" */
unsigned int e2e_sum_bytes64(const unsigned char *data, unsigned long long len);
int e2e_read_bytes(unsigned char *buf, unsigned long *bufLen, int seed);
unsigned int e2e_checksum_1k(const unsigned char *data);
unsigned int e2e_sum_void(const void *data, unsigned int size);
void e2e_fill_void(void *dest, unsigned int len, int seed);

/* Several functions in one declaration; enumeration and union results;
 * null pointer and string results; a long string; a structure result whose
 * buffer has the length its structure names; __stdcall pointer results */
typedef enum e2e_color { E2E_RED = 1, E2E_GREEN = 2, E2E_BLUE = 4 } E2E_COLOR;
typedef struct e2e_blob
{
    int id;
    unsigned char *data;
    unsigned int dataLen;
} E2E_BLOB;
int e2e_first(void), e2e_second(int x);
enum e2e_color e2e_next_color(enum e2e_color color);
union e2e_value e2e_make_value(int as_int);
E2E_POINT *e2e_maybe_origin(int present);
unsigned char *e2e_maybe_bytes(int present);
char *e2e_maybe_name(int present);
char *e2e_long_name(void);
E2E_BLOB e2e_make_blob(int length);
char * __stdcall e2e_stdcall_name(int index);
__stdcall E2E_POINT *e2e_stdcall_origin(int shift);

/* Memory the DLL allocates and the caller gives back: the copy the caller
 * gets must reach e2e_free_text as the DLL's own pointer. e2e_live_texts
 * counts the live allocations, -1 once e2e_free_text got a pointer the DLL
 * never allocated. e2e_shared_text returns one static buffer every time. */
char *e2e_dup_text(const char *text);
void e2e_free_text(void *text);
int e2e_live_texts(void);
char *e2e_shared_text(int number);

#endif
