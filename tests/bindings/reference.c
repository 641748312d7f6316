/* The C library's answers on the bindings' shared inputs (cases.txt), one line each:
 *     verify <i> <status> <flags>
 *     compare <i> <j> <status> <matched>
 * with i and j counted from 0 over the cases, flags and matched 0 after an error. Each binding's
 * test prints nothing of its own: it reads these lines and gives the same answers. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tarnquist/tarnquist.h>

enum { MAX_CASES = 128, MAX_TEXT = 512 };

static char cases[MAX_CASES][MAX_TEXT];

/* A quoted line with its escapes into out; 0 when the line is not one. */
static int unquote(const char *line, char *out)
{
    size_t length = strlen(line);
    size_t i;
    size_t n = 0;

    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) {
        length--;
    }
    if (length < 2 || line[0] != '"' || line[length - 1] != '"') {
        return 0;
    }
    for (i = 1; i + 1 < length && n + 1 < MAX_TEXT; i++) {
        char c = line[i];
        if (c == '\\' && i + 2 < length) {
            c = line[++i];
            c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        }
        out[n++] = c;
    }
    out[n] = '\0';
    return 1;
}

int main(int argc, char **argv)
{
    char line[MAX_TEXT * 2];
    int count = 0;
    int i;
    int j;
    FILE *file;

    if (argc != 2 || (file = fopen(argv[1], "r")) == NULL) {
        fprintf(stderr, "usage: reference cases.txt\n");
        return 2;
    }
    while (fgets(line, sizeof line, file) != NULL) {
        if (line[0] == '#' || line[strspn(line, " \t\r\n")] == '\0') {
            continue;
        }
        if (count == MAX_CASES || !unquote(line, cases[count])) {
            fprintf(stderr, "reference: cannot read case %d: %s", count, line);
            return 2;
        }
        count++;
    }
    fclose(file);
    for (i = 0; i < count; i++) {
        unsigned flags = 0;
        int status = tarnquist_verify(cases[i], &flags);
        printf("verify %d %d %u\n", i, status, status >= 0 ? flags : 0U);
    }
    for (i = 0; i < count; i++) {
        for (j = 0; j < count; j++) {
            unsigned matched = 0;
            int status = tarnquist_compare(cases[i], cases[j], &matched);
            printf("compare %d %d %d %u\n", i, j, status, status >= 0 ? matched : 0U);
        }
    }
    return 0;
}
