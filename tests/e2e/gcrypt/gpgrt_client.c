/* Calls libgpg-error through the DLL named on the command line and prints
 * every result, one line each, so a run against the real libgpg-error-0.dll
 * and a run against the wrapper DLL can be compared line by line.
 *
 *   gpgrt_client.exe <dll>
 *
 * The printf-style functions format with the DLL's own printf, whose rules
 * are libgpg-error's; the types are those of the package's gpg-error.h.
 * A wide string result (gpgrt_utf8_to_wchar) is printed as its code units. */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include <gpg-error.h>

#include "../client/dll_lookup.h"

int main(int argc, char **argv) {
    static const int errnos[] = {0, EPERM, ENOENT, EINVAL, ENOMEM, EACCES, 9999};
    static const gpg_error_t errors[] = {0, GPG_ERR_GENERAL, GPG_ERR_BAD_SIGNATURE, GPG_ERR_NO_DATA,
                                         (GPG_ERR_SOURCE_GCRYPT << GPG_ERR_SOURCE_SHIFT) | GPG_ERR_INV_VALUE,
                                         GPG_ERR_EOF, 65535};
    char buffer[128], small[8];
    char *made;
    wchar_t *wide;
    int status;
    size_t i;

    if (argc != 2) {
        fprintf(stderr, "usage: gpgrt_client <dll>\n");
        return 2;
    }
    load_library(argv[1]);
    NEED(gpgrt_check_version);
    NEED(gpg_strerror);
    NEED(gpg_strerror_r);
    NEED(gpg_strsource);
    NEED(gpg_err_code_from_errno);
    NEED(gpg_err_code_to_errno);
    NEED(gpgrt_snprintf);
    NEED(gpgrt_bsprintf);
    NEED(gpgrt_free);
    NEED(gpgrt_strdup);
    NEED(gpgrt_wchar_to_utf8);
    NEED(gpgrt_utf8_to_wchar);

    printf("gpgrt_check_version %s\n", p_gpgrt_check_version(NULL));
    printf("gpgrt_check_version 99.0 %s\n", p_gpgrt_check_version("99.0") ? "accepted" : "refused");
    for (i = 0; i < sizeof errors / sizeof errors[0]; ++i) {
        memset(buffer, 0, sizeof buffer);
        status = p_gpg_strerror_r(errors[i], buffer, sizeof buffer);
        printf("gpg_strerror %u %s | %s | r %d %s\n", errors[i], p_gpg_strerror(errors[i]),
               p_gpg_strsource(errors[i]), status, buffer);
    }
    memset(small, 'x', sizeof small);
    status = p_gpg_strerror_r(GPG_ERR_BAD_SIGNATURE, small, sizeof small);
    printf("gpg_strerror_r small %d %.8s\n", status, small);
    for (i = 0; i < sizeof errnos / sizeof errnos[0]; ++i) {
        gpg_err_code_t code = p_gpg_err_code_from_errno(errnos[i]);
        printf("gpg_err_code_from_errno %d %u back %d\n", errnos[i], code, p_gpg_err_code_to_errno(code));
    }

    status = p_gpgrt_snprintf(buffer, sizeof buffer, "%d|%5d|%-5d|%05d|%x|%X|%o|%u", 42, -7, 3, 12, 255, 48879, 8,
                              4000000000u);
    printf("gpgrt_snprintf %d [%s]\n", status, buffer);
    status = p_gpgrt_snprintf(buffer, sizeof buffer, "%s|%10s|%-6s|%.3s|%*d|%.*s|%c%%", "bridge", "right", "left",
                              "precision", 6, 99, 2, "xyz", 'Q');
    printf("gpgrt_snprintf %d [%s]\n", status, buffer);
    status = p_gpgrt_snprintf(buffer, sizeof buffer, "%lld|%llu|%llx|%zu|%ld", -9000000000123LL,
                              18446744073709551615ULL, 0x123456789abcdefULL, (size_t)123456, -2147483647L);
    printf("gpgrt_snprintf %d [%s]\n", status, buffer);
    status = p_gpgrt_snprintf(buffer, sizeof buffer, "%.2f|%8.3f|%e|%g", 3.14159, -2.5, 12345.678, 0.0001);
    printf("gpgrt_snprintf %d [%s]\n", status, buffer);
    memset(small, 'x', sizeof small);
    status = p_gpgrt_snprintf(small, sizeof small, "%s", "longer than eight");
    printf("gpgrt_snprintf cut %d [%s]\n", status, small);
    status = p_gpgrt_snprintf(buffer, sizeof buffer, "%s", (const char *)NULL);
    printf("gpgrt_snprintf null %d [%s]\n", status, buffer);

    made = p_gpgrt_bsprintf("%s has %d bytes, %lld in all, %zu more %-4s|%08.3f", "buffer", 64, 1LL << 40,
                            (size_t)7, "ok", 1.5);
    printf("gpgrt_bsprintf [%s]\n", made ? made : "(null)");
    p_gpgrt_free(made);
    made = p_gpgrt_bsprintf("%llu", 18446744073709551615ULL);
    printf("gpgrt_bsprintf [%s]\n", made ? made : "(null)");
    p_gpgrt_free(made);
    made = p_gpgrt_strdup("copied by the DLL");
    printf("gpgrt_strdup [%s]\n", made ? made : "(null)");
    p_gpgrt_free(made);
    p_gpgrt_free(NULL);
    /* A wide string crosses up to its terminator. */
    made = p_gpgrt_wchar_to_utf8(L"wide text, caf\x00e9 \x20ac");
    printf("gpgrt_wchar_to_utf8 [%s]\n", made ? made : "(null)");
    p_gpgrt_free(made);
    made = p_gpgrt_wchar_to_utf8(L"");
    printf("gpgrt_wchar_to_utf8 empty [%s]\n", made ? made : "(null)");
    p_gpgrt_free(made);
    /* And a wide string result, given back to the DLL's allocator. */
    wide = p_gpgrt_utf8_to_wchar("narrow text, caf\xc3\xa9 \xe2\x82\xac");
    printf("gpgrt_utf8_to_wchar %d [", wide ? (int)wcslen(wide) : -1);
    for (i = 0; wide && wide[i]; ++i)
        printf("%s%04x", i ? " " : "", (unsigned)wide[i]);
    printf("]\n");
    p_gpgrt_free(wide);
    made = p_gpgrt_bsprintf("after %s", "free");
    printf("gpgrt_bsprintf [%s]\n", made ? made : "(null)");
    p_gpgrt_free(made);
    return 0;
}
