/* C99 complex types (lapacke, cerf): a typedef and a member cross as two
   floating values; a complex passed or returned by value does not cross. */
typedef float _Complex cfloat;
typedef double _Complex cdouble;
struct sample { int n; double _Complex z; };
cdouble __stdcall zfun(cdouble z);
float __stdcall cabs_of(const cfloat *z, int n);
int __stdcall scale(cdouble *z, double factor);
int __stdcall sample_read(struct sample *s);
float _Complex __stdcall make(float re, float im);
