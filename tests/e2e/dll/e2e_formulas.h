/*
 * The formulas behind every result of the e2etest DLL. The DLL computes its
 * results with them and the clients their expectations, so a result that
 * crossed the bridge can be compared with what the DLL itself returns.
 * Everything depends only on the arguments (and, for e2e_pointer_bits and
 * e2e_process_id, on the process that runs the DLL).
 */
#ifndef E2E_FORMULAS_H
#define E2E_FORMULAS_H

#include <stdio.h>
#include <string.h>

static inline unsigned char e2e_byte_at(int seed, int index)
{
  return (unsigned char)((seed * 31 + index * 7 + (index >> 3)) & 0xff);
}

static inline void e2e_pattern(unsigned char *data, int count, int seed)
{
  int i;
  for (i = 0; i < count; i++)
    data[i] = e2e_byte_at(seed, i);
}

static inline unsigned int e2e_checksum_of(const unsigned char *data, int count)
{
  unsigned int sum = 2166136261u;
  int i;
  for (i = 0; i < count; i++)
    sum = (sum ^ data[i]) * 16777619u;
  return sum;
}

static inline void e2e_name_of(char *text, size_t size, int index)
{
  snprintf(text, size, "e2e name %d (%s)", index, index % 2 ? "odd" : "even");
}

static inline int e2e_table_entry(int base, int index)
{
  return base * (index + 1) - index * index;
}

static inline int e2e_stdcall_of(char c, short s, double d)
{
  return c * 1000 + s * 10 + (int)(d * 4.0);
}

static inline double e2e_scale_of(double value, float factor)
{
  return value * factor + 0.5;
}

static inline long long e2e_mul64_of(long long a, int b)
{
  return a * b + 0x100000000LL;
}

static inline int e2e_area_of(int width, int height, const char *label)
{
  return width * height + (label ? (int)strlen(label) : -1);
}

static inline int e2e_flags_of(unsigned enabled, unsigned level, unsigned mode, unsigned count)
{
  return (int)(enabled * 100000 + level * 10000 + mode * 1000 + count);
}

static inline int e2e_value_bits_of(int as_int)
{
  return as_int ^ 0x5a5a5a5a;
}

/* e2e_emit_data: the bytes of three blocks of 100, 60 and 20 of
 * (seed * 7 + i) at offsets 0, 100 and 200. */
static inline int e2e_emit_data_of(int seed)
{
  int block, i, total = 0;
  for (block = 0; block < 3; block++)
    for (i = 0; i < 100 - block * 40; i++)
      total += (unsigned char)(seed * 7 + block * 100 + i);
  return total;
}

static inline int e2e_sum_ints_of(int count, const int *values)
{
  int sum = 0, i;
  for (i = 0; i < count; i++)
    sum += values[i] * (i + 1);
  return sum;
}

/* The long name: E2E_LONG_NAME_LENGTH letters, longer than a string result
 * may be (option C, 1024 by default). */
#define E2E_LONG_NAME_LENGTH 2000
static inline char e2e_long_name_char(int index)
{
  return (char)('a' + index % 26);
}

#endif
