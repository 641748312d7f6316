/* A licence server's use of receipts, client and server in one program (docs/receipt.md walks
 * through it): activation stores this machine's receipt in a file, a later check compares the
 * receipt of that day with it under a policy and, when it refuses, tells the customer what
 * changed.
 *
 *   licence_server activate FILE    make this machine's receipt, check it, store it in FILE
 *   licence_server check FILE       compare today's receipt with FILE; exit 0 when accepted
 *
 * A real server keeps the receipts in its database and gets them over the network; the calls are
 * the same. */
#include <stdio.h>
#include <string.h>

#include <tarnquist/tarnquist.h>

/* ---- On the customer's machine ---------------------------------------------------------------- */

/* The vendor's key: 32 random bytes of its own, the same in every copy of its program. */
static const unsigned char VENDOR_KEY[32] = {
    0x3b, 0x91, 0x0e, 0x5c, 0xd2, 0x77, 0x48, 0xa1, 0x06, 0xfe, 0x2d, 0x83, 0x6a, 0xc4, 0x19, 0xb0,
    0x52, 0xe8, 0x7f, 0x23, 0x9d, 0x04, 0xbb, 0x61, 0xc7, 0x38, 0xf5, 0x8e, 0x1a, 0x6d, 0xa9, 0x40,
};

/* 0 with the receipt in receipt (TARNQUIST_RECEIPT_SIZE bytes), -1 when none can be made. */
static int make_receipt(char *receipt)
{
    size_t size = TARNQUIST_RECEIPT_SIZE;
    int status = tarnquist_receipt(VENDOR_KEY, sizeof VENDOR_KEY, 0, receipt, &size);
    if (status < 0) {
        fprintf(stderr, "no receipt: %s\n", tarnquist_status_text(status));
        return -1;
    }
    /* TARNQUIST_RANDOM: no network adapter. The receipt still names the disk and the processor,
       so a policy that counts components can hold the licence; its first part never matches. */
    return 0;
}

/* ---- On the server ---------------------------------------------------------------------------- */

/* The server's store: one receipt per licence, here a file. */
static int db_store_receipt(const char *licence, const char *receipt)
{
    FILE *file = fopen(licence, "w");
    int written = file != NULL && fprintf(file, "%s\n", receipt) > 0;
    if (file != NULL && fclose(file) != 0) {
        written = 0;
    }
    return written ? 0 : -1;
}

static int db_load_receipt(const char *licence, char *receipt)
{
    FILE *file = fopen(licence, "r");
    int read = file != NULL && fgets(receipt, TARNQUIST_RECEIPT_SIZE + 2, file) != NULL;
    if (file != NULL) {
        fclose(file);
    }
    return read ? 0 : -1;
}

/* Activation: the receipt sent is checked alone (compared with itself) and stored. */
static int activate(const char *licence, const char *receipt)
{
    const tarnquist_policy alone = {TARNQUIST_POLICY_EXACT, 0};
    tarnquist_match_result result;
    memset(&result, 0, sizeof result);
    result.size = sizeof result;
    if (tarnquist_match(receipt, receipt, &alone, &result) != TARNQUIST_OK) {
        fprintf(stderr, "the receipt sent is not one\n");
        return -1;
    }
    return db_store_receipt(licence, receipt);
}

/* A refusal in words the customer can act on: the server knows components by kind and count. */
static void explain_refusal(const tarnquist_match_result *r, char *why, size_t size)
{
    char adapters[64] = "";
    if (r->adapters_kept == 0 && r->adapters_removed > 0) {
        snprintf(adapters, sizeof adapters, " none of its %d network adapters is left;", r->adapters_removed);
    }
    snprintf(why, size,
             "This computer differs from the one activated:%s%s%s run tarnquist-explain --against with the"
             " receipt we stored to see which parts, or ask us to move the licence.",
             r->disk == TARNQUIST_REPLACED || r->disk == TARNQUIST_REMOVED ? " its system disk is another one;" : "",
             adapters, r->processor == TARNQUIST_REPLACED ? " its processor is another one;" : "");
}

/* A later check: disk 0 and at least one of the adapters must be the activated machine's. An
   accepted machine's receipt replaces the stored one, so that the licence follows slow change. */
static int check(const char *licence, const char *receipt_today, char *why, size_t why_size)
{
    char stored[TARNQUIST_RECEIPT_SIZE + 2];
    const tarnquist_policy policy = {TARNQUIST_POLICY_DISK_AND_ADAPTERS, 1};
    tarnquist_match_result result;
    int status;

    if (db_load_receipt(licence, stored) != 0) {
        snprintf(why, why_size, "this licence was never activated");
        return 0;
    }
    memset(&result, 0, sizeof result);
    result.size = sizeof result;
    status = tarnquist_match(stored, receipt_today, &policy, &result);
    if (result.faulty == TARNQUIST_FAULT_KEYS) {
        snprintf(why, why_size, "this copy of the program uses another key");
        return 0;
    }
    if (status != TARNQUIST_OK) {
        snprintf(why, why_size, "%s receipt is not usable: %s",
                 result.faulty == TARNQUIST_FAULT_OLD ? "the stored" : "today's",
                 tarnquist_status_text(status));
        return 0;
    }
    if (result.accepted) {
        db_store_receipt(licence, receipt_today);
        return 1;
    }
    explain_refusal(&result, why, why_size);
    return 0;
}

int main(int argc, char **argv)
{
    char receipt[TARNQUIST_RECEIPT_SIZE];
    char why[512];

    if (argc != 3 || (strcmp(argv[1], "activate") != 0 && strcmp(argv[1], "check") != 0)) {
        fprintf(stderr, "Usage: licence_server activate|check FILE\n");
        return 2;
    }
    if (make_receipt(receipt) != 0) {
        return 1;
    }
    if (strcmp(argv[1], "activate") == 0) {
        return activate(argv[2], receipt) == 0 ? 0 : 1;
    }
    if (check(argv[2], receipt, why, sizeof why)) {
        printf("accepted\n");
        return 0;
    }
    printf("refused: %s\n", why);
    return 1;
}
