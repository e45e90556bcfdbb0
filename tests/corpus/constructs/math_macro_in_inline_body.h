/* A header's inline function that uses the type-generic macros of math.h
   (ImageMagick's ClampToQuantum): its body is no part of the interface. */
#include <math.h>
static __inline int clamp_to_byte(double value) {
    if (isnan(value) || signbit(value)) return 0;
    return value > 255.0 ? 255 : (int) value;
}
int __stdcall quantum_depth(void);
