/* A typedef named like a base type of the IDL language (tidy: byte). */
typedef unsigned char byte;
typedef int small;
int __stdcall byte_sum(const byte *data, int len);
small __stdcall small_twice(small v);
