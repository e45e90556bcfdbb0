/* A static structure with an initializer in the header (libvorbisfile's
   OV_CALLBACKS_DEFAULT): its casts of function pointers reach the IDL file. */
#include <stdio.h>
typedef struct {
    size_t (*read_func)(void *ptr, size_t size, size_t count, void *source);
    int (*close_func)(void *source);
} callbacks;
static callbacks CALLBACKS_DEFAULT = {(size_t (*)(void *, size_t, size_t, void *))fread,
                                      (int (*)(void *))fclose};
int __stdcall open_callbacks(void *source, callbacks cb);
