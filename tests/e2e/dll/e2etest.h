/*
 * e2etest: the DLL that the end-to-end tests wrap. One function for every
 * kind of result and parameter the bridge forwards; every result follows a
 * formula of e2e_formulas.h, so a client can compute what to expect.
 * Self-contained on purpose: Tarnwick reads this header.
 */
#ifndef E2ETEST_H
#define E2ETEST_H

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

#endif
