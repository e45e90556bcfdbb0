/* C99's _Bool in a parameter and a structure (libgpiod, stdbool.h). */
#include <stdbool.h>
struct settings {
    bool active_low;
    int offset;
};
bool __stdcall line_is_used(const struct settings *s, bool wait);
