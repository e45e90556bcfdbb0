/* A buffer whose length parameter is 64 bits wide (libsndfile's sf_count_t). */
typedef long long count_t;
typedef struct file file;
count_t __stdcall read_raw(file *f, void *ptr, count_t bytes);
