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
 * or "0.0.0-fake" without it: a binding that loads only its own version is shown both. */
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

/* A report of the schema's name alone (or a line of text), so that a binding's explain is shown
 * to hand the library's text over whole. */
TARNQUIST_API int tarnquist_explain(unsigned flags, char *buffer, size_t *size)
{
    const char *report = (flags & TARNQUIST_EXPLAIN_TEXT) != 0 ? "fake report\n"
                                                               : "{\"schema\":\"tarnquist-report/1\",\"fake\":true}";
    return write_identifier(report, buffer, size);
}
