/* The C library's answers to every text of an identifiers file, and to every pair of them, in
 * the lines that each binding's answer script prints too. */
#include <stdio.h>
#include <string.h>

#include <tarnquist/tarnquist.h>

/* Reads at most MAX_TEXTS lines of the named file into texts, undoing each line's escapes, then
   prints one verify line per text and one compare line per ordered pair, each text with itself
   included: 3 texts give 3 verify and 9 compare lines. The flags or matched count is printed only
   for OK or RANDOM; any other status prints a dash in its place. */
enum { MAX_TEXTS = 64, MAX_TEXT = 512 };

static char texts[MAX_TEXTS][MAX_TEXT];

/* One line of the file, its escapes undone. */
static void unescape(const char *line, char *text, size_t size)
{
    /* Stops at the line end or when one byte is left for the terminator. A backslash before n, r
       or t gives that control character, before any other character gives that character, and one
       that ends the string stays as written. */
    size_t n = 0;
    for (size_t i = 0; line[i] != '\0' && line[i] != '\n' && n + 1 < size; ++i) {
        char c = line[i];
        if (c == '\\' && line[i + 1] != '\0') {
            ++i;
            c = line[i] == 'n' ? '\n' : line[i] == 'r' ? '\r' : line[i] == 't' ? '\t' : line[i];
        }
        text[n++] = c;
    }
    text[n] = '\0';
}

int main(int argc, char **argv)
{
    /* Status 2 marks a usage or open failure, apart from the 0 of a finished run. */
    if (argc != 2) {
        fprintf(stderr, "usage: %s IDENTIFIERS-FILE\n", argv[0]);
        return 2;
    }
    FILE *file = fopen(argv[1], "r");
    if (file == NULL) {
        perror(argv[1]);
        return 2;
    }
    char line[MAX_TEXT];
    int count = 0;
    /* Lines after the 64th are never read. */
    while (count < MAX_TEXTS && fgets(line, sizeof line, file) != NULL) {
        unescape(line, texts[count++], MAX_TEXT);
    }
    fclose(file);

    for (int i = 0; i < count; ++i) {
        unsigned flags = 0;
        const int status = tarnquist_verify(texts[i], &flags);
        if (status == TARNQUIST_OK || status == TARNQUIST_RANDOM) {
            printf("verify %d %d %u\n", i, status, flags);
        } else {
            printf("verify %d %d -\n", i, status);
        }
    }
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < count; ++j) {
            unsigned matched = 0;
            const int status = tarnquist_compare(texts[i], texts[j], &matched);
            if (status == TARNQUIST_OK || status == TARNQUIST_RANDOM) {
                printf("compare %d %d %d %u\n", i, j, status, matched);
            } else {
                printf("compare %d %d %d -\n", i, j, status);
            }
        }
    }
    return 0;
}
