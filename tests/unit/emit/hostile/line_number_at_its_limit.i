#line 2147483647 "big.h"
int f(void);
int g(void);
