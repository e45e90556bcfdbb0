/* Calls libgcrypt through the DLL named on the command line and prints every
 * result, one line each, so a run against the real libgcrypt-20.dll and a
 * run against the wrapper DLL can be compared line by line.
 *
 *   gcrypt_client.exe <dll>
 *
 * The functions are looked up by name, as a program that imports them would
 * bind them, with the types of the package's own gcrypt.h. Only what is the
 * same on every run is printed: random primes are checked, not shown.
 *
 * Two functions stay out: gcry_prime_generate does not cross (its factors
 * are an array of handles the DLL allocates), so a key generation makes the
 * primes; gcry_md_hash_buffer takes its digest as a void pointer, which
 * crosses as a handle, not as the caller's memory. */
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include <gcrypt.h>

#include "../client/dll_lookup.h"

static void print_hex(const char *label, const unsigned char *bytes, size_t size) {
    size_t i;
    printf("%s ", label);
    for (i = 0; i < size; ++i) printf("%02x", bytes[i]);
    printf("\n");
}

/* What the progress handler saw: the context must come back as the
 * client's own pointer, and prime generation reports "primegen". */
struct progress {
    int calls;
    int foreign_context;
    int primegen;
};

static struct progress progress_seen;

static void on_progress(void *context, const char *what, int printchar, int current, int total) {
    (void)printchar;
    (void)current;
    (void)total;
    ++progress_seen.calls;
    if (context != &progress_seen) ++progress_seen.foreign_context;
    if (what && strcmp(what, "primegen") == 0) ++progress_seen.primegen;
}

int main(int argc, char **argv) {
    static const int digests[] = {GCRY_MD_MD5, GCRY_MD_SHA1, GCRY_MD_SHA256, GCRY_MD_SHA512, GCRY_MD_SHA3_256};
    static const char message[] = "tarnwick crosses the bridge, call for call";
    static const unsigned char key[16] = "0123456789abcdef";
    static const unsigned char iv[16] = "fedcba9876543210";
    static const char rsa_parameters[] = "(genkey (rsa (nbits 4:1024)))";
    unsigned char plain[64], sealed[64], opened[64];
    gcry_md_hd_t md;
    gcry_cipher_hd_t cipher;
    gcry_sexp_t parameters, rsa_key, factor;
    gcry_mpi_t prime;
    gcry_error_t err;
    size_t i;

    if (argc != 2) {
        fprintf(stderr, "usage: gcrypt_client <dll>\n");
        return 2;
    }
    load_library(argv[1]);
    NEED(gcry_check_version);
    NEED(gcry_strerror);
    NEED(gcry_md_open);
    NEED(gcry_md_write);
    NEED(gcry_md_read);
    NEED(gcry_md_reset);
    NEED(gcry_md_close);
    NEED(gcry_md_get_algo_dlen);
    NEED(gcry_md_algo_name);
    NEED(gcry_md_map_name);
    NEED(gcry_cipher_open);
    NEED(gcry_cipher_setkey);
    NEED(gcry_cipher_setiv);
    NEED(gcry_cipher_encrypt);
    NEED(gcry_cipher_decrypt);
    NEED(gcry_cipher_close);
    NEED(gcry_cipher_algo_name);
    NEED(gcry_cipher_get_algo_keylen);
    NEED(gcry_set_progress_handler);
    NEED(gcry_sexp_new);
    NEED(gcry_sexp_find_token);
    NEED(gcry_sexp_nth_mpi);
    NEED(gcry_sexp_release);
    NEED(gcry_pk_genkey);
    NEED(gcry_prime_check);
    NEED(gcry_mpi_get_nbits);
    NEED(gcry_mpi_release);

    printf("gcry_check_version %s\n", p_gcry_check_version(NULL) ? "initialised" : "null");
    printf("gcry_check_version 1.8.0 %s\n", p_gcry_check_version("1.8.0") ? "accepted" : "refused");
    printf("gcry_check_version 99.0.0 %s\n", p_gcry_check_version("99.0.0") ? "accepted" : "refused");
    printf("gcry_strerror 0 %s\n", p_gcry_strerror(0));

    for (i = 0; i < sizeof digests / sizeof digests[0]; ++i) {
        int algo = digests[i];
        unsigned int size = p_gcry_md_get_algo_dlen(algo);
        char label[64];
        md = NULL;
        err = p_gcry_md_open(&md, algo, 0);
        printf("gcry_md_open %s %u err %u handle %s\n", p_gcry_md_algo_name(algo), size, err, md ? "set" : "null");
        if (err) continue;
        p_gcry_md_write(md, message, 10);
        p_gcry_md_write(md, message + 10, sizeof message - 1 - 10);
        snprintf(label, sizeof label, "gcry_md_read %s", p_gcry_md_algo_name(algo));
        print_hex(label, p_gcry_md_read(md, algo), size);
        p_gcry_md_reset(md);
        p_gcry_md_write(md, "abc", 3);
        snprintf(label, sizeof label, "gcry_md_read abc %s", p_gcry_md_algo_name(algo));
        print_hex(label, p_gcry_md_read(md, 0), size);
        p_gcry_md_close(md);
    }
    printf("gcry_md_map_name SHA256 %d\n", p_gcry_md_map_name("SHA256"));
    md = NULL;
    err = p_gcry_md_open(&md, 9999, 0);
    printf("gcry_md_open unknown err %u %s handle %s\n", err, p_gcry_strerror(err), md ? "set" : "null");

    for (i = 0; i < sizeof plain; ++i) plain[i] = (unsigned char)("tarnwick "[i % 9] + i / 9);
    cipher = NULL;
    err = p_gcry_cipher_open(&cipher, GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_CBC, 0);
    printf("gcry_cipher_open %s keylen %u err %u handle %s\n", p_gcry_cipher_algo_name(GCRY_CIPHER_AES128),
           (unsigned)p_gcry_cipher_get_algo_keylen(GCRY_CIPHER_AES128), err, cipher ? "set" : "null");
    if (!err) {
        printf("gcry_cipher_setkey %u\n", p_gcry_cipher_setkey(cipher, key, sizeof key));
        printf("gcry_cipher_setiv %u\n", p_gcry_cipher_setiv(cipher, iv, sizeof iv));
        err = p_gcry_cipher_encrypt(cipher, sealed, sizeof sealed, plain, sizeof plain);
        printf("gcry_cipher_encrypt %u\n", err);
        print_hex("sealed", sealed, sizeof sealed);
        printf("gcry_cipher_setiv %u\n", p_gcry_cipher_setiv(cipher, iv, sizeof iv));
        err = p_gcry_cipher_decrypt(cipher, opened, sizeof opened, sealed, sizeof sealed);
        printf("gcry_cipher_decrypt %u same %d\n", err, memcmp(opened, plain, sizeof plain) == 0);
        /* CBC takes whole blocks only; a short output buffer is refused. */
        err = p_gcry_cipher_encrypt(cipher, sealed, sizeof sealed, plain, 17);
        printf("gcry_cipher_encrypt uneven %u %s\n", err, p_gcry_strerror(err));
        err = p_gcry_cipher_encrypt(cipher, sealed, 16, plain, 32);
        printf("gcry_cipher_encrypt short %u %s\n", err, p_gcry_strerror(err));
        p_gcry_cipher_close(cipher);
    }
    cipher = NULL;
    printf("gcry_cipher_open unknown err %u\n", p_gcry_cipher_open(&cipher, 9999, GCRY_CIPHER_MODE_CBC, 0));

    /* An RSA key of 1024 bits: two primes of 512, each announced by the
     * progress handler while it is searched for. */
    parameters = NULL;
    err = p_gcry_sexp_new(&parameters, rsa_parameters, sizeof rsa_parameters - 1, 0);
    printf("gcry_sexp_new %u handle %s\n", err, parameters ? "set" : "null");
    p_gcry_set_progress_handler(on_progress, &progress_seen);
    rsa_key = NULL;
    err = p_gcry_pk_genkey(&rsa_key, parameters);
    printf("gcry_pk_genkey %u key %s\n", err, rsa_key ? "set" : "null");
    printf("progress called %d primegen %d foreign context %d\n", progress_seen.calls > 0,
           progress_seen.primegen > 0, progress_seen.foreign_context);
    p_gcry_set_progress_handler(NULL, NULL);
    for (i = 0; i < 2; ++i) {
        factor = p_gcry_sexp_find_token(rsa_key, i == 0 ? "p" : "q", 0);
        prime = p_gcry_sexp_nth_mpi(factor, 1, GCRYMPI_FMT_USG);
        printf("prime %s bits %u gcry_prime_check %u\n", i == 0 ? "p" : "q", p_gcry_mpi_get_nbits(prime),
               p_gcry_prime_check(prime, 0));
        p_gcry_mpi_release(prime);
        p_gcry_sexp_release(factor);
    }
    p_gcry_sexp_release(rsa_key);
    p_gcry_sexp_release(parameters);
    return 0;
}
