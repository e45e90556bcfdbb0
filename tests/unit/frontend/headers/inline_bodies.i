#line 1 "c:\\work\\inline\\bodies.h"
typedef unsigned long DWORD;
typedef int BOOL;
typedef struct _PAIR { int first; int second; } PAIR;

static __inline int pair_sum(const PAIR *p)
{
    return p->first + p->second;
}

__inline DWORD rotate(DWORD value, int count)
{
    DWORD result = value;
    int i;
    for (i = 0; i < count; i++) {
        result = (result << 1) | (result >> 31);
    }
    for (int j = 0, k = 1; j < count; ++j, k *= 2)
        result ^= k;
    for (;;)
        break;
    return result;
}

inline int classify(int c)
{
    int kind = 0;
    switch (c) {
    case 'a':
    case 'e':
        kind = 1;
        break;
    case 0x30: {
        kind = 2;
        break;
    }
    default:
        kind = c > 127 ? -1 : 3;
    }
    if (kind == 1)
        kind += 10;
    else if (kind == 2)
        kind -= 10;
    else
        kind *= 2;
    while (kind > 100)
        kind /= 2;
    do {
        kind %= 50;
        continue;
    } while (kind < 0 && !(kind & 1) || kind >= 40);
    kind <<= 1; kind >>= 1; kind &= 0xff; kind |= 0x100; kind ^= 0x1;
    goto done;
done:
    ;
    return kind;
}

BOOL guarded_copy(char *dst, const char *src, DWORD size)
{
    BOOL ok = 1;
    __try {
        while (size-- && (*dst++ = *src++) != '\0')
            ;
        if (!size)
            __leave;
    }
    __finally {
        ok = 0;
    }
    __try {
        ok = ok && dst != 0;
    }
    __except (1) {
        ok = 0;
    }
    return ok;
}

int old_style_sum(a, b, scale)
    int a;
    int b;
    double scale;
{
    return (int)(a + b) * scale;
}

void assembler(void)
{
    __asm int 3
    __asm {
}

int compound_values(void)
{
    PAIR p = (PAIR){ .first = 1, .second = 2 };
    int values[3] = { [0] = 1, [2] = 3 };
    int *q = &values[1];
    char text[] = "tab\there\x41\101";
    const unsigned short *wide = L"w";
    unsigned long n = sizeof values / sizeof(int);
    q[0] = -*q + +values[2] - ~values[0];
    p.first++;
    --p.second;
    return pair_sum(&p), values[0] <= 1 >= 0 == 1 != 0, (int)n;
}
