/* A member that is only a typedef name of a structure or union: the
   Microsoft anonymous-member extension (mingw-w64's network headers in C). */
typedef struct inner { short a; char b; } INNER;
typedef union both { int i; char c[6]; } BOTH;
typedef struct outer { char tag; INNER; BOTH; double d; } OUTER;
int __stdcall outer_tag(OUTER *o);
