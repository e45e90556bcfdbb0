/* Array sizes of int arithmetic past 16 bits: the DLL's compiler works int
   in 32 bits, so these structures have 65536 bytes and more, which the IDL
   compiler does not marshal. Their functions do not cross; the others do. */
#define WINDOW_BYTES (32 * 1024)
enum { HISTORY = 1 << 16 };

struct stream {
    int level;
    unsigned char window[2 * WINDOW_BYTES];
};

struct history {
    unsigned short entries[HISTORY / 2];
};

struct small {
    unsigned char bytes[WINDOW_BYTES / 1024];
};

int stream_init(struct stream *s);
int history_replay(const struct history *h, int count);
int small_fill(struct small *s, int value);
int stream_level_ok(int level);
