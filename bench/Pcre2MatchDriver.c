/* The yardstick for the start-up of `ticketwatch-cli match`: a minimal C program that does the same
 * with PCRE2 (interpreter, DOTALL | DOLLAR_ENDONLY, byte mode): reads standard input whole, finds the
 * first match of argv[1] and prints "group position length" lines. Exit 0 on a match, 1 without,
 * 2 on an error. Built only with the benchmarks. */
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: pcre2_match_driver PATTERN < TEXT\n");
        return 2;
    }
    struct stat st;
    size_t cap = fstat(0, &st) == 0 && S_ISREG(st.st_mode) ? (size_t)st.st_size + 1 : 65536;
    size_t len = 0;
    char* text = malloc(cap);
    for (;;) {
        if (len == cap) {
            cap *= 2;
            text = realloc(text, cap);
        }
        ssize_t got = read(0, text + len, cap - len);
        if (got <= 0)
            break;
        len += (size_t)got;
    }
    int err;
    PCRE2_SIZE off;
    pcre2_code* code = pcre2_compile((PCRE2_SPTR)argv[1], strlen(argv[1]), PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY, &err,
                                     &off, NULL);
    if (!code) {
        fprintf(stderr, "pcre2_compile failed at %zu\n", (size_t)off);
        return 2;
    }
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, NULL);
    int rc = pcre2_match(code, (PCRE2_SPTR)text, len, 0, 0, md, NULL);
    if (rc < 0)
        return rc == PCRE2_ERROR_NOMATCH ? 1 : 2;
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    for (int g = 0; g < rc; ++g)
        printf("%d %zu %zu\n", g, (size_t)ov[2 * g], (size_t)(ov[2 * g + 1] - ov[2 * g]));
    return 0;
}
