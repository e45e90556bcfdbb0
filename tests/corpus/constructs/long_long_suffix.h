/* An integer constant with the suffix LL, which the Windows compilers take
   (msgpack's timestamp.h, in an inline function). */
static unsigned long long low_34_bits(unsigned long long value) {
    return value & 0x00000003ffffffffLL;
}
int __stdcall stamp_seconds(unsigned long long value);
