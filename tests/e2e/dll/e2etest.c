/* The e2etest DLL: see e2etest.h. Pointer results point into static storage
 * of the DLL, as a real library's would; they are rewritten by every call. */
#include <ctype.h>
#include <windows.h>

#include "e2etest.h"
#include "e2e_formulas.h"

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

int e2e_pointer_bits(void)
{
  return (int)sizeof(void *) * 8;
}

E2E_POINT e2e_make_point(int x, int y)
{
  E2E_POINT point;
  point.x = x;
  point.y = y * 2;
  return point;
}

E2E_PACKET e2e_make_packet(int id)
{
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
  origin.x = 10 + shift;
  origin.y = 20 - shift;
  return &origin;
}

int (*e2e_table(int base))[E2E_TABLE_SIZE]
{
  static int table[E2E_TABLE_SIZE];
  int i;
  for (i = 0; i < E2E_TABLE_SIZE; i++)
    table[i] = e2e_table_entry(base, i);
  return &table;
}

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
  return e2e_area_of(rect->width, rect->height, rect->label) + rect->origin.x;
}

void e2e_move(E2E_POINT *point, int dx, int dy)
{
  point->x += dx;
  point->y += dy;
}

int e2e_flags_value(E2E_FLAGS flags)
{
  return e2e_flags_of(flags.enabled, flags.level, flags.mode, flags.count);
}

int e2e_value_bits(E2E_VALUE value)
{
  return e2e_value_bits_of(value.as_int);
}
