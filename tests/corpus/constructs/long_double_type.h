/* long double in a typedef and a member (fftw3, lo): only what uses it is blocked. */
typedef long double ldreal;
typedef long double ldpair[2];
struct stamp { int id; long double t; };
typedef double real;
int __stdcall real_add(real a, real b);
int __stdcall stamp_read(struct stamp *s);
int __stdcall ld_fill(ldreal *out, int n);
