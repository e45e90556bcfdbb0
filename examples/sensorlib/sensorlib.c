/* The sensorlib DLL: deterministic results so callers can check them. */
#include <string.h>
#include <windows.h>

#include "sensorlib.h"

/* State shared by sl_reset, sl_get_mode and sl_set_mode; every process that loads the DLL starts
   in idle mode. */
static SL_MODE current_mode = SL_MODE_IDLE;
static unsigned char frame_bytes[SL_MAX_CHANNELS][SL_FRAME_BYTES];
static unsigned char calibration_table[1024];
static SL_POINT origin_point = {3, 4};
static int histogram[SL_MAX_CHANNELS] = {1, 2, 3, 5, 8, 13, 21, 34};
static const char *const device_names[] = {"thermo", "hygro", "baro"};

int sl_version(void) { return 120; }
int sl_add(int a, int b) { return a + b; }
int __stdcall sl_multiply(int a, int b) { return a * b; }
__int64 sl_total(__int64 a, __int64 b) { return a + b; }
double sl_average(const int values[4]) { return (values[0] + values[1] + values[2] + values[3]) / 4.0; }
void sl_reset(void) { current_mode = SL_MODE_IDLE; }
SL_MODE sl_get_mode(void) { return current_mode; }
void sl_set_mode(SL_MODE mode) { current_mode = mode; }

SL_POINT sl_make_point(int x, int y)
{
    SL_POINT p = {x, y};
    return p;
}

SL_FRAME sl_capture(int channel)
{
    SL_FRAME frame;
    int i;
    /* The cast to unsigned keeps a negative channel's slot inside the array. Each slot's buffer is
       overwritten by the next capture of the same slot, and the returned frame's data points into
       it. */
    int slot = ((unsigned)channel) % SL_MAX_CHANNELS;
    /* Byte i is channel*16+i truncated to a byte: channel 2, i 3 gives 35. */
    for (i = 0; i < SL_FRAME_BYTES; ++i) frame_bytes[slot][i] = (unsigned char)(channel * 16 + i);
    frame.channel = channel;
    frame.size = SL_FRAME_BYTES;
    frame.data = frame_bytes[slot];
    return frame;
}

SL_PACKET sl_packet(int id)
{
    SL_PACKET packet;
    packet.id = id;
    /* The packet's frame is a capture of the channel equal to the packet id. */
    packet.frame = sl_capture(id);
    return packet;
}

int sl_flags_value(SL_FLAGS flags)
{
    /* Weights 1, 2 and 16, plus the threshold: enabled 1, gain 3, filter 1, threshold 5 gives
       1+6+16+5 = 28. */
    return (int)(flags.enabled + 2 * flags.gain + 16 * flags.filter) + flags.threshold;
}

/* XOR with a fixed mask, so applying the same mask again gives back the original as_int. */
int sl_value_bits(SL_VALUE value) { return value.as_int ^ 0x5a5a; }

char *sl_device_name(int index)
{
    static char name[SL_LABEL_SIZE];
    /* The index wraps modulo 3: index 4 gives "hygro", and -1 becomes 4294967295 as unsigned,
       which wraps to "thermo". The static buffer is shared, so each call overwrites the previous
       result. */
    strcpy(name, device_names[((unsigned)index) % 3]);
    return name;
}

unsigned char *sl_calibration(int channel)
{
    int i;
    /* The whole table is refilled on every call, with byte i = i+channel truncated to a byte. */
    for (i = 0; i < (int)sizeof calibration_table; ++i) calibration_table[i] = (unsigned char)(i + channel);
    return calibration_table;
}

/* Returns the address of static storage, so a caller's writes through it persist across calls. */
SL_POINT *sl_origin(void) { return &origin_point; }
int (*sl_histogram(void))[SL_MAX_CHANNELS] { return &histogram; }

int sl_open(const char *device) { return device ? (int)strlen(device) : -1; }

/* Writes at most label_size characters, the terminating zero included. */
int sl_read_label(int channel, char *label, int label_size)
{
    char text[SL_LABEL_SIZE];
    int length;
    if (!label || label_size < 1) return -1;
    length = wsprintfA(text, "channel-%d", channel);
    /* Truncates to label_size-1 characters: with label_size 4, "channel-7" becomes "cha" plus the
       zero, and 3 is returned. */
    if (length > label_size - 1) length = label_size - 1;
    memcpy(label, text, (size_t)length);
    label[length] = '\0';
    return length;
}

/* A block is always 1024 bytes. */
int sl_checksum(const unsigned char *block)
{
    int i, sum = 0;
    if (!block) return -1;
    for (i = 0; i < 1024; ++i) sum += block[i];
    return sum;
}

int sl_fill(unsigned char *buffer, int length, int value)
{
    if (!buffer || length < 0) return -1;
    memset(buffer, value, (size_t)length);
    return length;
}

void sl_scale4(int values[4], int factor)
{
    int i;
    for (i = 0; i < 4; ++i) values[i] *= factor;
}

int sl_sum(int count, const int values[count])
{
    int i, sum = 0;
    for (i = 0; i < count; ++i) sum += values[i];
    return sum;
}

void sl_square(int count, int values[count])
{
    int i;
    for (i = 0; i < count; ++i) values[i] *= values[i];
}

int sl_divide(int a, int b, int *remainder)
{
    /* A zero divisor returns 0 and leaves remainder untouched. Otherwise C truncation applies: 7
       and -2 give -3 with remainder 1. */
    if (b == 0) return 0;
    if (remainder) *remainder = a % b;
    return a / b;
}

void sl_move(SL_POINT *point, int dx, int dy)
{
    if (!point) return;
    point->x += dx;
    point->y += dy;
}
