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
 *   reference receipts RECEIPT_CASES
 *                       for each key of receipt_cases.txt (k counted from 0) and each mode, this
 *                       machine's receipt and app id, asked for as explain's report is:
 *                           receipt <k> host|adapter <status> <text>
 *                           app-id <k> host|adapter <status> <text>
 *                       the text empty after an error.
 *   reference match RECEIPT_CASES
 *                       tarnquist_match on each receipt of the file as the old (i) and as the new
 *                       one (j), under each policy (p), with every field of the result:
 *                           match <i> <j> <p> <status> <faulty> <accepted> <parts> <kept> <added>
 *                                 <removed> <adapters_kept> <adapters_added> <adapters_removed>
 *                                 <processor> <disk> <change_count> [<kind>:<change>:<position>]...
 *
 * Built against the library, it gives the library's answers; built with fake_library.c, the
 * stand-in's (TARNQUIST_FAKE_EXPLAIN, TARNQUIST_FAKE_RECEIPT and TARNQUIST_FAKE_MATCH in its
 * environment), which explain_cases.txt and receipt_cases.txt list. */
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

/* One of the calls that write a text into a buffer whose size they name, with its arguments. */
typedef struct Fetch {
    int (*call)(const struct Fetch *fetch, char *buffer, size_t *size);
    unsigned flags;
    const unsigned char *key;
    size_t key_size;
} Fetch;

static int explain_call(const Fetch *fetch, char *buffer, size_t *size)
{
    return tarnquist_explain(fetch->flags, buffer, size);
}

static int receipt_call(const Fetch *fetch, char *buffer, size_t *size)
{
    return tarnquist_receipt(fetch->key, fetch->key_size, fetch->flags, buffer, size);
}

static int app_id_call(const Fetch *fetch, char *buffer, size_t *size)
{
    return tarnquist_app_id(fetch->key, fetch->key_size, (int)fetch->flags, buffer, size);
}

/* The text as the header says to ask for it: its size first, then again with a buffer of the
 * size named, three times at most. Returns the status; *text (to be freed) and *length hold the
 * text when the status is OK or RANDOM, and are NULL and 0 otherwise. */
static int fetch_text(const Fetch *fetch, char **text, size_t *length)
{
    char *buffer = NULL;
    size_t size = 0;
    int status = fetch->call(fetch, NULL, &size);
    int tries;

    for (tries = 0; status == TARNQUIST_E_BUFFER && tries < 3; tries++) {
        free(buffer);
        buffer = malloc(size > 0 ? size : 1);
        if (buffer == NULL) {
            fprintf(stderr, "reference: no memory for %lu bytes\n", (unsigned long)size);
            exit(2);
        }
        status = fetch->call(fetch, buffer, &size);
    }
    if (status != TARNQUIST_OK && status != TARNQUIST_RANDOM) {
        free(buffer);
        buffer = NULL;
        size = 0;
    }
    *text = buffer;
    *length = size;
    return status;
}

static int explain(const char *flags_text)
{
    char *end;
    const unsigned long flags = strtoul(flags_text, &end, 10);
    Fetch fetch = {explain_call, 0, NULL, 0};
    char *report;
    size_t size;
    int status;

    if (*flags_text == '\0' || *end != '\0') {
        fprintf(stderr, "reference: flags %s are not a number\n", flags_text);
        return 2;
    }
    fetch.flags = (unsigned)flags;
    status = fetch_text(&fetch, &report, &size);
    /* A report comes with success alone. */
    if (status != TARNQUIST_OK) {
        size = 0;
    }
    printf("%d %lu\n", status, (unsigned long)size);
    if (size > 0 && fwrite(report, 1, size, stdout) != size) {
        return 2;
    }
    free(report);
    return fflush(stdout) == 0 ? 0 : 2;
}

/* ---- receipt_cases.txt ---------------------------------------------------------------------- */

enum { MAX_KEYS = 16, MAX_KEY = 256, MAX_RECEIPTS = 64, MAX_POLICIES = 32 };

static unsigned char keys[MAX_KEYS][MAX_KEY];
static size_t key_sizes[MAX_KEYS];
static int key_count;
static tarnquist_policy policies[MAX_POLICIES];
static int policy_count;
static char receipts[MAX_RECEIPTS][MAX_TEXT];
static int receipt_count;

static int read_key(const char *hex, unsigned char *key, size_t *size)
{
    size_t n = 0;
    unsigned byte;
    while (hex[0] != '\0' && hex[0] != '\n' && hex[0] != '\r') {
        if (n == MAX_KEY || sscanf(hex, "%2x", &byte) != 1 || hex[1] == '\0') {
            return 0;
        }
        key[n++] = (unsigned char)byte;
        hex += 2;
    }
    *size = n;
    return 1;
}

static int read_receipt_cases(const char *path)
{
    char line[MAX_TEXT * 2];
    FILE *file = fopen(path, "r");
    if (file == NULL) {
        fprintf(stderr, "reference: cannot open %s\n", path);
        return 0;
    }
    while (fgets(line, sizeof line, file) != NULL) {
        int ok = 1;
        if (line[0] == '#' || line[strspn(line, " \t\r\n")] == '\0') {
            continue;
        }
        if (strncmp(line, "key", 3) == 0 && strchr(" \r\n", line[3]) != NULL) {
            ok = key_count < MAX_KEYS && read_key(line[3] == ' ' ? line + 4 : line + 3, keys[key_count], &key_sizes[key_count]);
            key_count++;
        } else if (strncmp(line, "policy ", 7) == 0) {
            ok = policy_count < MAX_POLICIES &&
                 sscanf(line + 7, "%d %d", &policies[policy_count].rule, &policies[policy_count].least) == 2;
            policy_count++;
        } else if (strncmp(line, "receipt ", 8) == 0) {
            ok = receipt_count < MAX_RECEIPTS && unquote(line + 8, receipts[receipt_count]);
            receipt_count++;
        } else {
            /* The stand-in's answers: the bindings' tests set them, in this program's environment. */
            ok = strncmp(line, "fake-receipt ", 13) == 0 || strncmp(line, "fake-match ", 11) == 0;
        }
        if (!ok) {
            fprintf(stderr, "reference: cannot read %s: %s", path, line);
            fclose(file);
            return 0;
        }
    }
    fclose(file);
    return 1;
}

static void print_keyed(const char *what, int k, const char *mode, Fetch *fetch)
{
    char *text;
    size_t length;
    const int status = fetch_text(fetch, &text, &length);
    printf("%s %d %s %d %.*s\n", what, k, mode, status, (int)length, text != NULL ? text : "");
    free(text);
}

static int receipts_of_this_machine(void)
{
    int k;
    for (k = 0; k < key_count; k++) {
        Fetch receipt_host = {receipt_call, 0, keys[k], key_sizes[k]};
        Fetch receipt_adapter = {receipt_call, TARNQUIST_RECEIPT_ADAPTER, keys[k], key_sizes[k]};
        Fetch app_id_host = {app_id_call, TARNQUIST_HOST, keys[k], key_sizes[k]};
        Fetch app_id_adapter = {app_id_call, TARNQUIST_ADAPTER, keys[k], key_sizes[k]};
        print_keyed("receipt", k, "host", &receipt_host);
        print_keyed("receipt", k, "adapter", &receipt_adapter);
        print_keyed("app-id", k, "host", &app_id_host);
        print_keyed("app-id", k, "adapter", &app_id_adapter);
    }
    return fflush(stdout) == 0 ? 0 : 2;
}

static int match_every_pair(void)
{
    static tarnquist_match_result result;
    int i;
    int j;
    int p;
    int c;
    for (i = 0; i < receipt_count; i++) {
        for (j = 0; j < receipt_count; j++) {
            for (p = 0; p < policy_count; p++) {
                int status;
                memset(&result, 0, sizeof result);
                result.size = sizeof result;
                status = tarnquist_match(receipts[i], receipts[j], &policies[p], &result);
                printf("match %d %d %d %d %d %d %u %d %d %d %d %d %d %d %d %d", i, j, p, status, result.faulty,
                       result.accepted, result.parts, result.kept, result.added, result.removed, result.adapters_kept,
                       result.adapters_added, result.adapters_removed, result.processor, result.disk,
                       result.change_count);
                for (c = 0; c < result.change_count && c < TARNQUIST_MAX_CHANGES; c++) {
                    printf(" %d:%d:%d", result.changes[c].kind, result.changes[c].change, result.changes[c].position);
                }
                printf("\n");
            }
        }
    }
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
    if (argc == 3 && (strcmp(argv[1], "receipts") == 0 || strcmp(argv[1], "match") == 0)) {
        if (!read_receipt_cases(argv[2])) {
            return 2;
        }
        return strcmp(argv[1], "receipts") == 0 ? receipts_of_this_machine() : match_every_pair();
    }
    if (argc != 2 || (file = fopen(argv[1], "r")) == NULL) {
        fprintf(stderr, "usage: reference cases.txt | reference explain FLAGS | reference receipts|match receipt_cases.txt\n");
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
