/* A typedef of a pointer named like its tag (popt). */
typedef struct option *option;
struct option { const char *name; int value; };
int __stdcall option_count(const struct option *opts);
option __stdcall option_first(void);
