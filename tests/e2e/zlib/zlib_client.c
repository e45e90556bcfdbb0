/* Calls zlib through the DLL named on the command line and prints every
 * result, one line each, so a run against the real zlib1.dll and a run
 * against the wrapper DLL can be compared line by line.
 *
 *   zlib_client.exe <dll> [printf]
 *
 * With "printf" it calls the printf-style gzprintf instead, on no file, and
 * prints its result and the last error.
 *
 * The functions are looked up by name, as a program that imports them would
 * bind them; the types are those of zlib.h on Windows (uLong is 32 bits in
 * both bitnesses). */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "../client/dll_lookup.h"

typedef unsigned long uLong;
typedef unsigned int uInt;
typedef unsigned char Bytef;

typedef const char *(*zlibVersion_fn)(void);
typedef uLong (*compressBound_fn)(uLong);
typedef int (*compress2_fn)(Bytef *, uLong *, const Bytef *, uLong, int);
typedef int (*uncompress_fn)(Bytef *, uLong *, const Bytef *, uLong);
typedef uLong (*checksum_fn)(uLong, const Bytef *, uInt);
typedef const char *(*zError_fn)(int);

/* A text that compresses well but not trivially. */
static void fill_source(Bytef *source, uLong size) {
    uLong i;
    for (i = 0; i < size; ++i) source[i] = (Bytef)("tarnwick crosses the bridge "[i % 28] + (i / 997) % 3);
}

int main(int argc, char **argv) {
    static Bytef source[100000], packed[120000], unpacked[100000];
    uLong packed_size, unpacked_size, bound;
    int status;

    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: zlib_client <dll> [printf]\n");
        return 2;
    }
    load_library(argv[1]);
    if (argc == 3) {
        typedef int (*gzprintf_fn)(void *, const char *, ...);
        gzprintf_fn gzprintf = (gzprintf_fn)need("gzprintf");
        SetLastError(0);
        status = gzprintf(NULL, "%d", 1);
        printf("gzprintf %d last error %lu\n", status, GetLastError());
        return 0;
    }
    zlibVersion_fn zlibVersion = (zlibVersion_fn)need("zlibVersion");
    compressBound_fn compressBound = (compressBound_fn)need("compressBound");
    compress2_fn compress2 = (compress2_fn)need("compress2");
    uncompress_fn uncompress = (uncompress_fn)need("uncompress");
    checksum_fn crc32 = (checksum_fn)need("crc32");
    checksum_fn adler32 = (checksum_fn)need("adler32");
    zError_fn zError = (zError_fn)need("zError");

    printf("zlibVersion %s\n", zlibVersion());
    bound = compressBound(sizeof source);
    printf("compressBound %lu\n", bound);

    fill_source(source, sizeof source);
    printf("crc32 %08lx\n", crc32(0, source, sizeof source));
    printf("crc32 continued %08lx\n", crc32(crc32(0, source, 1000), source + 1000, 5000));
    printf("adler32 %08lx\n", adler32(1, source, sizeof source));
    printf("crc32 of 16 bytes %08lx\n", crc32(0, source, 16));

    packed_size = sizeof packed;
    status = compress2(packed, &packed_size, source, sizeof source, 9);
    printf("compress2 %d size %lu crc32 %08lx\n", status, packed_size, crc32(0, packed, (uInt)packed_size));

    unpacked_size = sizeof unpacked;
    memset(unpacked, 0, sizeof unpacked);
    status = uncompress(unpacked, &unpacked_size, packed, packed_size);
    printf("uncompress %d size %lu same %d\n", status, unpacked_size,
           unpacked_size == sizeof source && memcmp(unpacked, source, sizeof source) == 0);

    /* A cut stream must fail. */
    unpacked_size = sizeof unpacked;
    status = uncompress(unpacked, &unpacked_size, packed, packed_size / 2);
    printf("uncompress cut %d\n", status);

    /* Too little room for the packed data: nothing is written past it. */
    memset(packed, 0x5a, 64);
    packed_size = 16;
    status = compress2(packed, &packed_size, source, sizeof source, 9);
    printf("compress2 small %d untouched after 16 bytes %d\n", status,
           packed[16] == 0x5a && packed[63] == 0x5a && memcmp(packed + 16, packed + 17, 47) == 0);

    for (status = 2; status >= -6; --status) printf("zError %d %s\n", status, zError(status));
    return 0;
}
