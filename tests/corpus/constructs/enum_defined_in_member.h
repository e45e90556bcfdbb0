/* An enumeration defined in a structure's member (LimeSuite's lms_stream_t),
   where the IDL compiler takes no attribute of the type. */
typedef struct stream {
    unsigned int channel;
    enum {
        FORMAT_F32 = 0,
        FORMAT_I16,
        FORMAT_I12
    } format;
} stream_t;
int __stdcall stream_setup(stream_t *s);
