/*
 * sensorlib: a small sensor-station API, shipped as a 32-bit DLL.
 * Tarnwick's bundled example: it declares one function for every kind of
 * result and parameter the wrapper forwards. Every buffer parameter comes
 * with its length, except the one of sl_checksum, which always reads a block
 * of the wrapper's fixed buffer size and so shows warning W2407 on purpose.
 */
#ifndef SENSORLIB_H
#define SENSORLIB_H

#define SL_MAX_CHANNELS 8
#define SL_LABEL_SIZE 32
#define SL_FRAME_BYTES 16

typedef enum sl_mode
{
    SL_MODE_IDLE = 0,
    SL_MODE_SAMPLING = 1,
    SL_MODE_CALIBRATING = 2
} SL_MODE;

typedef struct sl_point
{
    int x;
    int y;
} SL_POINT;

/* A captured frame: the bytes live in the DLL's memory. */
typedef struct sl_frame
{
    int channel;
    int size;
    unsigned char *data;
} SL_FRAME;

/* A packet carries a frame of its own. */
typedef struct sl_packet
{
    int id;
    SL_FRAME frame;
} SL_PACKET;

typedef struct sl_flags
{
    unsigned int enabled : 1;
    unsigned int gain : 3;
    unsigned int filter : 4;
    int threshold;
} SL_FLAGS;

typedef union sl_value
{
    int as_int;
    float as_float;
    unsigned char bytes[4];
} SL_VALUE;

typedef int (*SL_EVENT_HANDLER)(int channel, int event);

/* Plain results */
int sl_version(void);
int sl_add(int a, int b);
int __stdcall sl_multiply(int a, int b);
__int64 sl_total(__int64 a, __int64 b);
double sl_average(const int values[4]);
void sl_reset(void);
SL_MODE sl_get_mode(void);
void sl_set_mode(SL_MODE mode);

/* Structures by value */
SL_POINT sl_make_point(int x, int y);
SL_FRAME sl_capture(int channel);
SL_PACKET sl_packet(int id);
int sl_flags_value(SL_FLAGS flags);
int sl_value_bits(SL_VALUE value);

/* Pointer results */
char *sl_device_name(int index);
unsigned char *sl_calibration(int channel);
SL_POINT *sl_origin(void);
int (*sl_histogram(void))[SL_MAX_CHANNELS];

/* Strings, buffers and arrays */
int sl_open(const char *device);
int sl_read_label(int channel, char *label, int label_size);
int sl_checksum(const unsigned char *block);
int sl_fill(unsigned char *buffer, int length, int value);
void sl_scale4(int values[4], int factor);
int sl_sum(int count, const int values[count]);
void sl_square(int count, int values[count]);

/* Out-parameters */
int sl_divide(int a, int b, int *remainder);
void sl_move(SL_POINT *point, int dx, int dy);

#endif
