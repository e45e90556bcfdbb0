/* Functions named like functions of the C library that the generated C
   sources include, with types of their own (libnova's strtok_r, wcslib's
   wcsset of wchar.h). */
struct wcsprm;
char * __stdcall strtok_r(char *s, const char *delim, char **last);
int wcsset(struct wcsprm *wcs);
int wcsfree(struct wcsprm *wcs);
