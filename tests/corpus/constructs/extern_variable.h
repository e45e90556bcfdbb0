/* A structure object the library exports (libsodium's randombytes
   implementations), of a structure whose typedef name is its tag. */
typedef struct implementation {
    const char *(*name)(void);
    unsigned int (*random)(void);
} implementation;
extern struct implementation internal_implementation;
int __stdcall set_implementation(implementation *impl);
