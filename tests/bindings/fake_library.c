/* A stand-in for libtarnquist with the same interface, for the bindings' tests: the environment
 * variable TARNQUIST_FAKE, read at each call, chooses what tarnquist_computer_id answers, so that
 * statuses and reports a real machine rarely gives can be shown to reach the caller intact.
 *
 *   thread       OK; the identifier is "thread " and the calling thread's id
 *   buffer       E_BUFFER until the buffer holds 100 bytes, then OK with 99 characters
 *   random       RANDOM with a random-group identifier and its report
 *   unavailable  E_UNAVAILABLE, the adapters read and failed with 2020 and system error 5
 *   system       E_SYSTEM with network error 10091
 *   a number     that status, with nothing written
 *
 * tarnquist_verify and tarnquist_compare answer with the status TARNQUIST_FAKE_CHECK names
 * (a number), giving flags 4 and matched 3. tarnquist_version answers TARNQUIST_FAKE_VERSION,
 * or "0.0.0-fake" without it: a binding that loads only its own version is shown both.
 *
 * tarnquist_explain answers as TARNQUIST_FAKE_EXPLAIN says (tests/bindings/explain_cases.txt
 * lists the answers every binding is run on):
 *
 *   document (or unset)  OK with a fixed document that tells the flags it was asked with: JSON
 *                        of every shape the format has, or lines of text
 *   size:N               OK with a report of exactly N bytes (N from 64 up), told by the flags
 *                        too, its bytes in a pattern that shows any one moved or lost
 *   never-enough         E_BUFFER at every size, always one byte more than given
 *   a number             that status, with nothing written
 *
 * tarnquist_receipt and tarnquist_app_id answer as TARNQUIST_FAKE_RECEIPT says (the fake-receipt
 * lines of tests/bindings/receipt_cases.txt):
 *
 *   echo (or unset)      OK with a text that tells back the flags or mode and the key's bytes in
 *                        hexadecimal ("fake-receipt-flags-1-key-00ff...", "fake-app-id-mode-0-key-")
 *   size:N               OK with a text of exactly N bytes, its bytes in a pattern
 *   never-enough         E_BUFFER at every size, always one byte more than given
 *   random               RANDOM with the echo's text
 *   a number             that status, with nothing written
 *
 * tarnquist_match answers as TARNQUIST_FAKE_MATCH says (the fake-match lines):
 *
 *   echo (or unset)      OK, every field told from what it was given: the texts' lengths, their
 *                        first and last bytes, the rule and the least, and as many changes as the
 *                        two lengths call for, up to 84
 *   unknown              OK with states and kinds of component that this version does not name
 *   S:F                  status S (a number) with faulty F, every other field zero
 * A result whose size field is smaller than this header's record is E_ARGUMENT, as the library
 * has it.
 */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <tarnquist/tarnquist.h>

static int write_identifier(const char *text, char *buffer, size_t *size)
{
    const size_t length = strlen(text);
    if (*size < length + 1) {
        *size = length + 1;
        return TARNQUIST_E_BUFFER;
    }
    memcpy(buffer, text, length + 1);
    *size = length;
    return TARNQUIST_OK;
}

static void fail_with(char *buffer, size_t *size)
{
    if (*size > 0) {
        buffer[0] = '\0';
    }
    *size = 0;
}

TARNQUIST_API int tarnquist_computer_id(int mode, char *buffer, size_t *size, tarnquist_report *report)
{
    const char *fake = getenv("TARNQUIST_FAKE");
    char text[128];
    (void)mode;
    if (fake == NULL) {
        fake = "";
    }
    if (report != NULL && report->size < sizeof *report) {
        return TARNQUIST_E_ARGUMENT;
    }
    if (report != NULL) {
        memset((char *)report + sizeof report->size, 0, sizeof *report - sizeof report->size);
    }
    if (strcmp(fake, "thread") == 0) {
        snprintf(text, sizeof text, "thread %ld", (long)syscall(SYS_gettid));
        return write_identifier(text, buffer, size);
    }
    if (strcmp(fake, "buffer") == 0) {
        memset(text, 'b', 99);
        text[99] = '\0';
        return write_identifier(text, buffer, size);
    }
    if (strcmp(fake, "random") == 0) {
        if (report != NULL) {
            report->first_part = TARNQUIST_PART_RANDOM;
            report->second_part = TARNQUIST_PART_HOST;
            report->flags = 12;
            report->adapters.read = 1;
            report->adapters.diagnostic = 2020;
            report->host.read = 1;
            report->host.available = 1;
        }
        const int status = write_identifier("0412-0007-9998-1230-YDpP-m/iM-QDcL-teA/-MDBj-YjE4", buffer, size);
        return status == TARNQUIST_OK ? TARNQUIST_RANDOM : status;
    }
    fail_with(buffer, size);
    if (strcmp(fake, "unavailable") == 0) {
        if (report != NULL) {
            report->adapters.read = 1;
            report->adapters.diagnostic = 2020;
            report->adapters.system_error = 5;
        }
        return TARNQUIST_E_UNAVAILABLE;
    }
    if (strcmp(fake, "system") == 0) {
        if (report != NULL) {
            report->network_error = 10091;
        }
        return TARNQUIST_E_SYSTEM;
    }
    return atoi(fake);
}

TARNQUIST_API int tarnquist_verify(const char *identifier, unsigned *flags)
{
    const char *fake = getenv("TARNQUIST_FAKE_CHECK");
    (void)identifier;
    if (flags != NULL) {
        *flags = 4;
    }
    return fake != NULL ? atoi(fake) : TARNQUIST_OK;
}

TARNQUIST_API int tarnquist_compare(const char *a, const char *b, unsigned *matched)
{
    const char *fake = getenv("TARNQUIST_FAKE_CHECK");
    (void)a;
    (void)b;
    if (matched != NULL) {
        *matched = 3;
    }
    return fake != NULL ? atoi(fake) : TARNQUIST_OK;
}

TARNQUIST_API const char *tarnquist_status_text(int status)
{
    static char text[64];
    snprintf(text, sizeof text, "fake status %d", status);
    return text;
}

TARNQUIST_API const char *tarnquist_version(void)
{
    const char *version = getenv("TARNQUIST_FAKE_VERSION");
    return version != NULL ? version : "0.0.0-fake";
}

TARNQUIST_API int tarnquist_set_log(tarnquist_log_fn fn, void *context, int level)
{
    (void)fn;
    (void)context;
    (void)level;
    return TARNQUIST_OK;
}

/* A JSON document holding each kind of value, escapes of every sort and keys out of order; or
 * text with tabs, a CR LF and no line end at its close. Either names the flags given. */
static int fake_document(unsigned flags, char *buffer, size_t *size)
{
    const char *values = (flags & TARNQUIST_EXPLAIN_FULL) != 0 ? "full" : "masked";
    char report[1024];
    if ((flags & TARNQUIST_EXPLAIN_TEXT) != 0) {
        snprintf(report, sizeof report,
                 "fake report, flags %u, values %s\n\n\tindented line\r\n"
                 "quoted \"text\" with a back\\slash\nlast line without its end",
                 flags, values);
    } else {
        snprintf(report, sizeof report,
                 "{\"schema\":\"tarnquist-report/1\",\"values\":\"%s\",\"flags\":%u,"
                 "\"zeta\":1,\"alpha\":{\"empty_object\":{},\"empty_array\":[],\"deep\":[[{\"a\":[0]}],[]]},"
                 "\"strings\":[\"\",\"tab\\there\",\"quote \\\" back\\\\slash \\/ slash\",\"\\u0041\\u007e\\u0001\","
                 "\"line\\nend\\r\\n\",\"Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNm\"],"
                 "\"numbers\":[0,-1,7,2020,4294967295,9007199254740991,-9007199254740991],"
                 "\"truth\":[true,false,null],\"identifier\":null}",
                 values, flags);
    }
    return write_identifier(report, buffer, size);
}

/* Byte i of a report of length bytes: a head that names the flags, a body whose bytes follow
 * their offsets (a line of 64 in text), and the JSON's close. */
static char sized_byte(const char *head, size_t head_length, int json, size_t i, size_t length)
{
    static const char pattern[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (i < head_length) {
        return head[i];
    }
    if (json && i + 2 >= length) {
        return i + 2 == length ? '"' : '}';
    }
    if (!json && i % 64 == 63) {
        return '\n';
    }
    return pattern[i % (sizeof pattern - 1)];
}

static int fake_sized(unsigned flags, size_t length, char *buffer, size_t *size)
{
    const int json = (flags & TARNQUIST_EXPLAIN_TEXT) == 0;
    char head[80];
    size_t head_length;
    size_t i;
    if (json) {
        snprintf(head, sizeof head, "{\"schema\":\"tarnquist-report/1\",\"flags\":%u,\"padding\":\"", flags);
    } else {
        snprintf(head, sizeof head, "fake report, flags %u, %lu bytes\n", flags, (unsigned long)length);
    }
    head_length = strlen(head);
    if (length < head_length + 2) {
        return TARNQUIST_E_ARGUMENT;
    }
    if (*size < length + 1) {
        fail_with(buffer, size);
        *size = length + 1;
        return TARNQUIST_E_BUFFER;
    }
    for (i = 0; i < length; i++) {
        buffer[i] = sized_byte(head, head_length, json, i, length);
    }
    buffer[length] = '\0';
    *size = length;
    return TARNQUIST_OK;
}

/* The answers that write nothing: never-enough (E_BUFFER at every size, always one byte more than
 * given), or a status. */
static int fake_failure(const char *fake, char *buffer, size_t *size)
{
    if (strcmp(fake, "never-enough") == 0) {
        const size_t given = *size;
        fail_with(buffer, size);
        *size = given + 1;
        return TARNQUIST_E_BUFFER;
    }
    fail_with(buffer, size);
    return atoi(fake);
}

TARNQUIST_API int tarnquist_explain(unsigned flags, char *buffer, size_t *size)
{
    const char *fake = getenv("TARNQUIST_FAKE_EXPLAIN");
    if (size == NULL || (buffer == NULL && *size > 0)) {
        return TARNQUIST_E_ARGUMENT;
    }
    if (fake == NULL || fake[0] == '\0' || strcmp(fake, "document") == 0) {
        return fake_document(flags, buffer, size);
    }
    if (strncmp(fake, "size:", 5) == 0) {
        return fake_sized(flags, strtoul(fake + 5, NULL, 10), buffer, size);
    }
    return fake_failure(fake, buffer, size);
}

/* The flags or mode and the key, told back: the key's bytes in hexadecimal. */
static void fake_echo(const char *what, long number, const void *key, size_t key_size, char *text, size_t text_size)
{
    const unsigned char *bytes = key;
    size_t used;
    size_t i;
    snprintf(text, text_size, "fake-%s-%ld-key-", what, number);
    used = strlen(text);
    if (key == NULL && key_size > 0) {
        snprintf(text + used, text_size - used, "null");
        return;
    }
    for (i = 0; i < key_size && used + 3 <= text_size; i++, used += 2) {
        snprintf(text + used, text_size - used, "%02x", bytes[i]);
    }
}

static int fake_keyed(const char *what, long number, const void *key, size_t key_size, char *buffer, size_t *size)
{
    const char *fake = getenv("TARNQUIST_FAKE_RECEIPT");
    char text[1024];
    if (size == NULL || (buffer == NULL && *size > 0)) {
        return TARNQUIST_E_ARGUMENT;
    }
    if (fake == NULL || fake[0] == '\0' || strcmp(fake, "echo") == 0 || strcmp(fake, "random") == 0) {
        const int random = fake != NULL && strcmp(fake, "random") == 0;
        int status;
        fake_echo(what, number, key, key_size, text, sizeof text);
        status = write_identifier(text, buffer, size);
        return status == TARNQUIST_OK && random ? TARNQUIST_RANDOM : status;
    }
    if (strncmp(fake, "size:", 5) == 0) {
        const size_t length = strtoul(fake + 5, NULL, 10);
        size_t i;
        if (*size < length + 1) {
            fail_with(buffer, size);
            *size = length + 1;
            return TARNQUIST_E_BUFFER;
        }
        for (i = 0; i < length; i++) {
            buffer[i] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"[i % 62];
        }
        buffer[length] = '\0';
        *size = length;
        return TARNQUIST_OK;
    }
    return fake_failure(fake, buffer, size);
}

TARNQUIST_API int tarnquist_receipt(const void *key, size_t key_size, unsigned flags, char *buffer, size_t *size)
{
    return fake_keyed("receipt-flags", (long)flags, key, key_size, buffer, size);
}

TARNQUIST_API int tarnquist_app_id(const void *key, size_t key_size, int mode, char *buffer, size_t *size)
{
    return fake_keyed("app-id-mode", (long)mode, key, key_size, buffer, size);
}

TARNQUIST_API int tarnquist_match(const char *old_receipt, const char *new_receipt, const tarnquist_policy *policy,
                                  tarnquist_match_result *result)
{
    const char *fake = getenv("TARNQUIST_FAKE_MATCH");
    size_t old_length;
    size_t new_length;
    int i;
    if (result == NULL || result->size < sizeof *result) {
        return TARNQUIST_E_ARGUMENT;
    }
    memset((char *)result + sizeof result->size, 0, sizeof *result - sizeof result->size);
    if (fake != NULL && strchr(fake, ':') != NULL) {
        result->faulty = atoi(strchr(fake, ':') + 1);
        return atoi(fake);
    }
    if (old_receipt == NULL || new_receipt == NULL || policy == NULL) {
        return TARNQUIST_E_ARGUMENT;
    }
    old_length = strlen(old_receipt);
    new_length = strlen(new_receipt);
    if (fake != NULL && strcmp(fake, "unknown") == 0) {
        result->accepted = 1;
        result->processor = 5;
        result->disk = -3;
        result->change_count = 2;
        result->changes[0].kind = 4;
        result->changes[0].change = 3;
        result->changes[0].position = 1;
        result->changes[1].kind = TARNQUIST_COMPONENT_ADAPTER;
        result->changes[1].change = 7;
        result->changes[1].position = 2;
        return TARNQUIST_OK;
    }
    result->accepted = policy->least & 1;
    result->parts = (unsigned)policy->rule & 3U;
    result->kept = (int)old_length;
    result->added = (int)new_length;
    result->removed = policy->rule;
    result->adapters_kept = policy->least;
    result->adapters_added = (unsigned char)old_receipt[0];
    result->adapters_removed = new_length > 0 ? (unsigned char)new_receipt[new_length - 1] : -1;
    result->processor = (int)(old_length % 5);
    result->disk = (int)(new_length % 5);
    result->change_count = (int)((old_length + new_length) % (TARNQUIST_MAX_CHANGES + 1));
    for (i = 0; i < result->change_count; i++) {
        result->changes[i].kind = i % 3 + 1;
        result->changes[i].change = i % 2 + 1;
        result->changes[i].position = i + (int)new_length;
    }
    return TARNQUIST_OK;
}
