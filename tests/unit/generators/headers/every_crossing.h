/* Declares one of each kind of type, result and parameter the generators meet: structs, a union,
   an opaque struct, function-pointer and function typedefs, pointer and array results, fixed and
   count-sized array parameters, buffers with lengths, out parameters, a variadic function and a
   function declared through a typedef. */
typedef struct point { int x; int y; } POINT;
typedef union value { int i; float f; } VALUE;
typedef struct frame { int channel; unsigned char *data; int size; } FRAME;
typedef struct context CONTEXT;
typedef int (*HANDLER)(int event);
typedef int REDUCE(int a, int b);

void reset(void);
int add(int a, int b);
POINT make_point(int x, int y);
FRAME capture(int channel);
char *device_name(int index);
unsigned char *calibration(int channel);
POINT *origin(void);
int (*histogram(void))[8];
CONTEXT *open_context(const char *name);
void *raw_handle(void *handle);

int set_value(VALUE value, POINT point);
double average(const int values[4]);
void scale(int values[4], int factor);
/* values[count] is a variable-length array parameter bounded by the preceding count argument. */
int sum(int count, const int values[count]);
int read_label(char *label, int label_size);
int checksum(const unsigned char *block);
int copy_text(char *text);
int fill(unsigned char *buffer, int length);
int send_bytes(const void *bytes, unsigned int size);
int receive(char *data, int *nbytes);
int divide(int a, int b, int *remainder);
int close_context(CONTEXT *context);

int subscribe(HANDLER handler);
int log_line(const char *format, ...);
void watch(int channel, HANDLER handler);
HANDLER current_handler(void);
int handler_of(int channel, HANDLER *handler);
REDUCE reduce;
