/* The C library's answers on the bindings' shared inputs, which each binding's test reads and
 * must give the same of.
 *
 *   reference CASES     for the texts of cases.txt, one line each:
 *                           verify <i> <status> <flags>
 *                           compare <i> <j> <status> <matched>
 *                       with i and j counted from 0 over the cases, flags and matched 0 after an
 *                       error.
 *   reference explain FLAGS
 *                       the report tarnquist_explain gives with FLAGS, asked for as the header
 *                       says (its size first, then again with a buffer of the size it named, three
 *                       times at most): the line "<status> <length>" and the report's bytes
 *                       after it, nothing after an error.
 *
 * Built against the library, it gives the library's answers; built with fake_library.c, the
 * stand-in's (TARNQUIST_FAKE_EXPLAIN in its environment), which explain_cases.txt lists. */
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

static int explain(const char *flags_text)
{
    char *end;
    const unsigned long flags = strtoul(flags_text, &end, 10);
    char *buffer = NULL;
    size_t size = 0;
    int status;
    int tries;

    if (*flags_text == '\0' || *end != '\0') {
        fprintf(stderr, "reference: flags %s are not a number\n", flags_text);
        return 2;
    }
    status = tarnquist_explain((unsigned)flags, NULL, &size);
    for (tries = 0; status == TARNQUIST_E_BUFFER && tries < 3; tries++) {
        free(buffer);
        buffer = malloc(size > 0 ? size : 1);
        if (buffer == NULL) {
            fprintf(stderr, "reference: no memory for %lu bytes\n", (unsigned long)size);
            return 2;
        }
        status = tarnquist_explain((unsigned)flags, buffer, &size);
    }
    if (status != TARNQUIST_OK) {
        size = 0;
    }
    printf("%d %lu\n", status, (unsigned long)size);
    if (size > 0 && fwrite(buffer, 1, size, stdout) != size) {
        return 2;
    }
    free(buffer);
    return fflush(stdout) == 0 ? 0 : 2;
}

int main(int argc, char **argv)
{
    char line[MAX_TEXT * 2];
    int count = 0;
    int i;
    int j;
    FILE *file;

    if (argc == 3 && strcmp(argv[1], "explain") == 0) {
        return explain(argv[2]);
    }
    if (argc != 2 || (file = fopen(argv[1], "r")) == NULL) {
        fprintf(stderr, "usage: reference cases.txt | reference explain FLAGS\n");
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
