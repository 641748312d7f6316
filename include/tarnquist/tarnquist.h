/* SPDX-License-Identifier: MIT */
/*
 * tarnquist: the Computer ID of the machine this process runs on, computed in-process, and the
 * checks that tell whether an identifier is well formed and whether two of them name the same
 * machine.
 *
 * This header is the whole contract. Every function may be called from any thread at any time;
 * computations are serialised inside the library. The library writes nothing to the process's
 * streams, never exits, starts no other program and keeps no file: diagnostics reach the caller
 * only through the sink that tarnquist_set_log installs.
 *
 * Inside a host process: a thread cancelled (pthread_cancel) during a call finishes the call
 * first, and the cancellation acts at the thread's next cancellation point after it. After
 * fork(), the child may call the library even when another thread of the parent was inside a
 * computation at that moment (the handler that allows it is registered at the first call, and
 * removed by the C library when the library is unloaded). No call keeps the library's lock when
 * it returns or throws.
 */
#ifndef TARNQUIST_H
#define TARNQUIST_H

#include <stddef.h>

#define TARNQUIST_VERSION "2.3.0"
#define TARNQUIST_VERSION_MAJOR 2
#define TARNQUIST_VERSION_MINOR 3
#define TARNQUIST_VERSION_PATCH 0
/* One number that grows with every release: major * 10000 + minor * 100 + patch. */
#define TARNQUIST_VERSION_NUMBER 20300

#if defined(_WIN32)
#define TARNQUIST_API
#elif defined(__GNUC__) && __GNUC__ >= 4
#define TARNQUIST_API __attribute__((visibility("default")))
#else
#define TARNQUIST_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Statuses. 0 and the positive one mean an identifier (or verdict) was given; the negative ones
 * are errors, after which nothing was written but what the function says. */
#define TARNQUIST_OK 0
/* An identifier was written, but its first part is the random group that stands in for missing
 * network adapters: it changes on every call, so never bind a licence to it. */
#define TARNQUIST_RANDOM 1
/* No identifier can be formed on this machine (the program prints "Cannot get ComputerID");
 * the report tells which source failed and why. */
#define TARNQUIST_E_UNAVAILABLE (-1)
/* The buffer is too small; *size holds the bytes needed, terminator included. */
#define TARNQUIST_E_BUFFER (-2)
/* The system's network stack did not start. */
#define TARNQUIST_E_SYSTEM (-3)
/* A null pointer, an unknown mode, or a report whose size field is too small. */
#define TARNQUIST_E_ARGUMENT (-4)
/* The text is not shaped as an identifier. */
#define TARNQUIST_E_MALFORMED (-5)
/* The check field does not match the rest. The check field is the sum of the bytes before it.
 * With the shape (a deletion leaves the text too short: TARNQUIST_E_MALFORMED), verify thus
 * catches every deletion, and every single changed character except in the rare identifiers
 * whose byte sum reaches 4096 (about one in 40 million), where a change that moves the sum by
 * less than 16 can pass. It does not catch two adjacent characters swapped, nor the two parts
 * swapped: tarnquist_compare against a freshly computed identifier does, part by part. */
#define TARNQUIST_E_CHECK (-6)
/* Called from inside the library's own callback (the log sink) on the thread that runs it:
 * tarnquist_computer_id and tarnquist_set_log refuse such a call at once, as do the calls that
 * compute (tarnquist_explain, tarnquist_receipt, tarnquist_app_id). tarnquist_verify,
 * tarnquist_compare, tarnquist_match, tarnquist_status_text and tarnquist_version take no lock
 * and may be called from the sink. */
#define TARNQUIST_E_RECURSIVE (-7)

/* A buffer of this many bytes always holds an identifier and its terminator: an identifier has
 * 49 characters. */
#define TARNQUIST_ID_SIZE 50

/* Modes: the program's default (the disk's serial number as second part) and its --mac mode
 * (one chosen adapter's address, the disk when there is none). */
#define TARNQUIST_HOST 1
#define TARNQUIST_ADAPTER 0

/* The sources a part can come from. */
#define TARNQUIST_PART_NONE 0
#define TARNQUIST_PART_ADAPTERS 1 /* every Ethernet and wireless adapter's address */
#define TARNQUIST_PART_FILTERED 2 /* one chosen adapter's address */
#define TARNQUIST_PART_HOST 3     /* the first disk's serial number */
#define TARNQUIST_PART_RANDOM 4   /* the random group */

/* What became of one source during a computation. */
typedef struct tarnquist_source {
    int read;                  /* 1 when the source was asked for */
    int available;             /* 1 when it gave its part */
    int diagnostic;            /* the first diagnostic code it reported (2001, 2018, 2019, 2020); 0 none */
    unsigned long system_error; /* the system's error number behind it; 0 none known */
} tarnquist_source;

/* Set size to sizeof(tarnquist_report) before the call. Later versions only append fields: every
 * version accepts a record of this first version's size or larger, and fills no more than size
 * bytes, so a caller built against an older or a newer header gets the fields both know. */
typedef struct tarnquist_report {
    size_t size;
    int first_part;            /* TARNQUIST_PART_ADAPTERS or _RANDOM; _NONE when not formed, but
                                  _RANDOM with E_UNAVAILABLE when the random group was needed and
                                  the system's random generator gave nothing (diagnostic 2002) */
    int second_part;           /* TARNQUIST_PART_FILTERED or _HOST; _NONE when not formed */
    unsigned flags;            /* the identifier's flags value: 2, 4 or 12; 0 when not formed */
    tarnquist_source adapters; /* the first part's source */
    tarnquist_source filtered; /* in host mode read only when a log sink shows its reports */
    tarnquist_source host;     /* asked for when the mode or a missing filtered part calls for it */
    unsigned long network_error; /* with TARNQUIST_E_SYSTEM: the system's error number */
} tarnquist_report;

/* Computes the Computer ID in mode, reading the machine afresh, and writes it to buffer: the
 * text the program prints after "ComputerID: ", without the line end, terminated. *size holds the
 * buffer's capacity on entry, and on return the identifier's length (TARNQUIST_OK,
 * TARNQUIST_RANDOM) or, with TARNQUIST_E_BUFFER, the bytes needed including the terminator;
 * TARNQUIST_ID_SIZE bytes are always enough. After any other error *size is 0 (unless size is
 * null: then nothing is written). Unless the status is TARNQUIST_OK or TARNQUIST_RANDOM, a buffer
 * of at least one byte holds the empty text. report may be null.
 * When the log sink throws a C++ exception, the computation ends without calling the sink again,
 * the lock is released, *size is 0 and the buffer holds the empty text, and the exception is
 * thrown on from this call to its caller. */
TARNQUIST_API int tarnquist_computer_id(int mode, char *buffer, size_t *size, tarnquist_report *report);

/* Checks an identifier, bare or as the whole "ComputerID: ..." line: its shape, its flags field
 * against its first part, and its check field. Blanks and line ends around it are ignored,
 * however many; the text between them is TARNQUIST_E_MALFORMED when it is longer than 4096
 * bytes.
 * Returns TARNQUIST_OK, or TARNQUIST_RANDOM for a valid identifier whose first part is the random
 * group, and stores the flags value (2, 4 or 12) in *flags when flags is not null. Errors:
 * TARNQUIST_E_MALFORMED, TARNQUIST_E_CHECK, TARNQUIST_E_UNAVAILABLE for the program's own
 * "Cannot get ComputerID", TARNQUIST_E_ARGUMENT for a null identifier. */
TARNQUIST_API int tarnquist_verify(const char *identifier, unsigned *flags);

/* Bits of tarnquist_compare's answer. */
#define TARNQUIST_MATCH_FIRST 1  /* the same first part (a random group never matches) */
#define TARNQUIST_MATCH_SECOND 2 /* the same second part, from the same kind of source */

/* Compares two identifiers that tarnquist_verify accepts and stores the bits that match in
 * *matched. Returns TARNQUIST_OK, TARNQUIST_E_ARGUMENT when matched is null (whatever a and b
 * hold), or the error of the first identifier that is not valid, with *matched 0. Each part is
 * compared character for character, the second only between parts from the same kind of source,
 * so an identifier with two characters or its two parts swapped does not match in that part. */
TARNQUIST_API int tarnquist_compare(const char *a, const char *b, unsigned *matched);

/* A sentence for a status; never null. */
TARNQUIST_API const char *tarnquist_status_text(int status);

/* The library's version, TARNQUIST_VERSION of the build that made it. */
TARNQUIST_API const char *tarnquist_version(void);

/* Receives each diagnostic line that passes the level: its code and the line without line end.
 * Called on the thread that computes, while the library's lock is held: tarnquist_computer_id and
 * tarnquist_set_log called from it return TARNQUIST_E_RECURSIVE. It may throw a C++ exception:
 * tarnquist_computer_id then throws it on to its caller, as it says. The exception travels through
 * the system's unwinder (libgcc_s on Linux), shared with the program as GCC requires of exceptions
 * across shared libraries: the sink of a program linked with -static-libgcc must not throw. */
typedef void (*tarnquist_log_fn)(void *context, int code, const char *line);

/* Installs the sink for diagnostics, or removes it when fn is null. level is the program's
 * TARNQUIST_VERBOSE: 0 silent, 1 failures of system queries, 3 also each adapter and disk
 * considered. Returns TARNQUIST_OK, TARNQUIST_E_ARGUMENT for a sink with a level outside 0 to 3
 * (removing the sink succeeds whatever the level), or TARNQUIST_E_RECURSIVE from inside the
 * sink. */
TARNQUIST_API int tarnquist_set_log(tarnquist_log_fn fn, void *context, int level);

/* Flags of tarnquist_explain. */
#define TARNQUIST_EXPLAIN_FULL 1u /* addresses and the serial number whole, not masked */
#define TARNQUIST_EXPLAIN_TEXT 2u /* the same facts as text for a person instead of JSON */

/* A report of what the library read and decided, for a support desk: both identifiers with
 * their flags and sources, every network interface seen with the verdict on it, disk 0 and why,
 * the processor, the environment (virtual machine, container, WSL, emulation, each with its
 * evidence) and how much each identifier can be trusted here. JSON, one object of the schema
 * "tarnquist-report/1" (docs/report.md), in ASCII; or text with TARNQUIST_EXPLAIN_TEXT. Values
 * that identify the machine are masked unless TARNQUIST_EXPLAIN_FULL is given. It computes both
 * identifiers afresh, under the same lock as tarnquist_computer_id, and calls no log sink.
 * The buffer is sized as tarnquist_computer_id's: on TARNQUIST_OK *size is the report's length
 * without its terminator; TARNQUIST_E_BUFFER sets *size to the size needed, terminator
 * included (64 KiB hold the report of most machines). TARNQUIST_E_ARGUMENT for a null size, a
 * null buffer with a size, or an unknown flag; TARNQUIST_E_RECURSIVE from inside the log sink.
 * Since version 2.2. */
TARNQUIST_API int tarnquist_explain(unsigned flags, char *buffer, size_t *size);

/* ---- Receipts, tolerant matching and an identifier per vendor (since version 2.3) ----
 *
 * A licence server that keeps only the Computer ID can tell, later, only which of its two parts
 * still match. A receipt tells more: it lists the machine's components (each network adapter the
 * first part is made of, disk 0, the processor) and the identifier's two parts, each as a digest
 * keyed by the vendor's own key, so that a later receipt of the same machine says which component
 * was kept, added or removed, and a policy decides whether the machine is still the one licensed.
 * Without the key a receipt shows nothing: no address, no serial number, and the receipts of one
 * machine under two vendors' keys have no digest in common. docs/receipt.md describes the text
 * byte by byte.
 *
 * The key is the vendor's secret: any bytes, at least TARNQUIST_KEY_MIN_SIZE of them (32 random
 * bytes are a good key). The same key must be used for every receipt that is to be compared.
 * Whoever holds it can test a guessed address or serial number against a receipt, so keep it as
 * secret as the customers' data deserves. A null key, or one shorter than
 * TARNQUIST_KEY_MIN_SIZE (an empty one too), is TARNQUIST_E_ARGUMENT. */
#define TARNQUIST_KEY_MIN_SIZE 16

/* A buffer of this many bytes always holds a receipt and its terminator (the receipt of a
 * machine with 40 adapters, the most there can be, has 489 characters). */
#define TARNQUIST_RECEIPT_SIZE 490

/* Flags of tarnquist_receipt. */
#define TARNQUIST_RECEIPT_ADAPTER 1u /* the adapter mode's identifier's parts (the program's --mac)
                                        instead of the host mode's */

/* Computes the identifier (in host mode, or in adapter mode with TARNQUIST_RECEIPT_ADAPTER),
 * reading the machine afresh, and writes its receipt under key: one line of printable ASCII
 * beginning "tqr1.", terminated, at most TARNQUIST_RECEIPT_SIZE bytes with the terminator. The
 * receipt lists disk 0 in both modes. Store it whole; it is compared with tarnquist_match.
 * Returns TARNQUIST_OK, or TARNQUIST_RANDOM when the identifier's first part is the random group
 * (no adapter): the receipt is written, lists no adapter, and its first part never matches.
 * *size holds the buffer's capacity on entry, and on return the receipt's length, or with
 * TARNQUIST_E_BUFFER the bytes needed including the terminator; after any other error *size is 0
 * and a buffer of at least one byte holds the empty text. Errors: TARNQUIST_E_UNAVAILABLE (no
 * identifier here), TARNQUIST_E_SYSTEM, TARNQUIST_E_ARGUMENT (a null size, a null buffer with a
 * size, an unknown flag, a key as above), TARNQUIST_E_RECURSIVE from inside the log sink. It
 * computes under the same lock as tarnquist_computer_id and calls no log sink. */
TARNQUIST_API int tarnquist_receipt(const void *key, size_t key_size, unsigned flags, char *buffer, size_t *size);

/* Rules of a policy. */
#define TARNQUIST_POLICY_EXACT 0             /* both parts match, and no component was added or
                                                removed */
#define TARNQUIST_POLICY_EITHER_PART 1       /* at least one of the two parts matches */
#define TARNQUIST_POLICY_DISK_AND_ADAPTERS 2 /* the disk kept, and at least `least` adapters */
#define TARNQUIST_POLICY_COMPONENTS 3        /* at least `least` components kept, of any kind */

/* What decides whether a new receipt still names the machine of an old one. A `least` larger
 * than the old receipt holds asks for all it holds: a machine of two adapters passes "the disk
 * and at least 3 adapters" when it kept the disk and both. A `least` below 0 is
 * TARNQUIST_E_ARGUMENT. */
typedef struct tarnquist_policy {
    int rule;  /* TARNQUIST_POLICY_... */
    int least; /* the k of the rules that count; not read by the others */
} tarnquist_policy;

/* The kinds of component. */
#define TARNQUIST_COMPONENT_PROCESSOR 1
#define TARNQUIST_COMPONENT_DISK 2
#define TARNQUIST_COMPONENT_ADAPTER 3 /* a network adapter whose address is in the first part */

/* What became of a component from the old receipt to the new. */
#define TARNQUIST_KEPT 0
#define TARNQUIST_ADDED 1    /* in the new receipt only */
#define TARNQUIST_REMOVED 2  /* in the old receipt only */
#define TARNQUIST_REPLACED 3 /* the disk or processor: another one in its place */
#define TARNQUIST_ABSENT 4   /* the disk or processor: in neither receipt */

/* One component added or removed: its kind, TARNQUIST_ADDED or TARNQUIST_REMOVED, and its place
 * among the components of its kind in the receipt that holds it (the new receipt for an added
 * one, the old for a removed one; 0 for the disk and the processor). Adapters are listed in a
 * receipt in the order of their digests, not the system's: tarnquist-explain --against names an
 * added one by its description. */
typedef struct tarnquist_change {
    int kind;
    int change;
    int position;
} tarnquist_change;

/* Which receipt kept tarnquist_match from comparing. */
#define TARNQUIST_FAULT_NONE 0
#define TARNQUIST_FAULT_OLD 1  /* the old receipt is not one (TARNQUIST_E_MALFORMED, _CHECK) */
#define TARNQUIST_FAULT_NEW 2  /* the new receipt is not one */
#define TARNQUIST_FAULT_KEYS 3 /* both are, but made under different keys (TARNQUIST_E_ARGUMENT) */

/* The most changes a comparison can give: 42 components of each receipt, all different. */
#define TARNQUIST_MAX_CHANGES 84

/* Set size to sizeof(tarnquist_match_result) before the call. As with tarnquist_report, later
 * versions only append fields, every version accepts a record of this first version's size or
 * larger and fills no more than size bytes. */
typedef struct tarnquist_match_result {
    size_t size;
    int accepted;          /* 1 when the policy accepts the new receipt, else 0 */
    unsigned parts;        /* TARNQUIST_MATCH_FIRST, TARNQUIST_MATCH_SECOND: the parts that would
                              still match, as tarnquist_compare would say of the two identifiers */
    int kept;              /* components in both receipts */
    int added;             /* in the new one only (a replaced disk counts one added, one removed) */
    int removed;           /* in the old one only */
    int adapters_kept;
    int adapters_added;
    int adapters_removed;
    int processor;         /* TARNQUIST_KEPT, _ADDED, _REMOVED, _REPLACED or _ABSENT */
    int disk;              /* the same */
    int faulty;            /* TARNQUIST_FAULT_... when the receipts could not be compared */
    int change_count;      /* entries of changes, processor first, then disk, then adapters */
    tarnquist_change changes[TARNQUIST_MAX_CHANGES];
} tarnquist_match_result;

/* Compares a stored receipt with a new one of the same key and judges the new one by policy.
 * Each receipt may have blanks and line ends around it. Reads nothing of the machine and takes
 * no lock: a server calls it on receipts its clients sent. Every field of both receipts is
 * checked: TARNQUIST_E_MALFORMED for a text that is not shaped as a receipt (or is longer than
 * TARNQUIST_RECEIPT_SIZE between its blanks), TARNQUIST_E_CHECK for one whose check does not
 * match (changed, or cut), and result->faulty says which receipt it was; TARNQUIST_E_ARGUMENT
 * for two receipts of different keys (result->faulty TARNQUIST_FAULT_KEYS: nothing in them can be
 * compared), a null pointer, an unknown rule, a negative least or a result whose size field is
 * too small. On any error the result's fields are zero but size and faulty. To check one
 * receipt alone, compare it with itself.
 * Returns TARNQUIST_OK with the result filled. */
TARNQUIST_API int tarnquist_match(const char *old_receipt, const char *new_receipt, const tarnquist_policy *policy,
                                  tarnquist_match_result *result);

/* A buffer of this many bytes always holds an app id and its terminator. */
#define TARNQUIST_APP_ID_SIZE 70

/* Computes the identifier in mode (TARNQUIST_HOST or TARNQUIST_ADAPTER), reading the machine
 * afresh, and writes the identifier of this machine for the holder of key: "tqa1-" and 64
 * lower-case hexadecimal digits, the HMAC-SHA-256 under key of what the identifier is made of
 * (docs/receipt.md). Two app ids under one key are equal exactly when the two Computer IDs are;
 * under two keys they share nothing, and none can be turned back into the Computer ID. Status,
 * size and errors as tarnquist_receipt's; TARNQUIST_RANDOM when the first part is the random
 * group: the app id then changes on every call too. TARNQUIST_APP_ID_SIZE bytes always
 * suffice. */
TARNQUIST_API int tarnquist_app_id(const void *key, size_t key_size, int mode, char *buffer, size_t *size);

#ifdef __cplusplus
}
#endif

#endif
