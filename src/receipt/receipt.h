#pragma once
// Receipts: the machine's components (each adapter the adapter source took, disk 0, the
// processor) and the identifier's two parts, each as a digest keyed by a vendor's key, in a short
// text a licence server stores; and the comparison of a stored receipt with today's.
//
// The text (docs/receipt.md tells it byte by byte) is "tqr1." and the Base64url text of:
//   flags (1 byte)       the identifier's source flags: 2, 4 or 12
//   present (1 byte)     bit 0: a processor digest follows, bit 1: a disk digest; no other bit
//   adapters (1 byte)    how many adapter digests follow, 0 to 40
//   key tag (4 bytes)    the key's own digest: tells receipts made under two keys apart
//   first part (8)       the first part's digest; zeros when it is the random group
//   second part (8)      the second part's digest, its source (filtered or host) included
//   processor (8)        when present
//   disk (8)             when present
//   adapters (8 each)    in ascending byte order, no two equal
//   check (4 bytes)      the first bytes of SHA-256 over "tqr1." and the bytes before it
// Each digest is the first bytes of HMAC-SHA-256 under the vendor's key over RECEIPT_DOMAIN, a
// label byte and the component's facts (make_receipt), so nothing in it shows an address or a
// serial number to anyone without the key.

#include <cstddef>
#include <cstdint>

#include "receipt/base64url.h"
#include "report/report.h"

constexpr char RECEIPT_PREFIX[] = "tqr1.";
constexpr std::size_t RECEIPT_PREFIX_LENGTH = sizeof RECEIPT_PREFIX - 1;
// What every digest's message begins with, its terminator included.
constexpr char RECEIPT_DOMAIN[] = "tarnquist-receipt/1";

constexpr std::size_t RECEIPT_DIGEST_SIZE = 8;
constexpr std::size_t RECEIPT_KEY_TAG_SIZE = 4;
constexpr std::size_t RECEIPT_CHECK_SIZE = 4;
constexpr std::size_t RECEIPT_MAX_ADAPTERS = RECORD_MAX_TAKEN;
constexpr std::size_t RECEIPT_MIN_KEY_SIZE = 16;

constexpr std::uint8_t RECEIPT_HAS_PROCESSOR = 1;
constexpr std::uint8_t RECEIPT_HAS_DISK = 2;

// Bytes before the first optional digest, and the most the bytes can be.
constexpr std::size_t RECEIPT_HEADER_SIZE = 3 + RECEIPT_KEY_TAG_SIZE + 2 * RECEIPT_DIGEST_SIZE;
constexpr std::size_t RECEIPT_MAX_BYTES =
    RECEIPT_HEADER_SIZE + (2 + RECEIPT_MAX_ADAPTERS) * RECEIPT_DIGEST_SIZE + RECEIPT_CHECK_SIZE;
// The longest text, and a buffer that always holds one with its terminator.
constexpr std::size_t RECEIPT_MAX_LENGTH = RECEIPT_PREFIX_LENGTH + base64url_length(RECEIPT_MAX_BYTES);
constexpr std::size_t RECEIPT_TEXT_SIZE = RECEIPT_MAX_LENGTH + 1;

// The labels of the digests' messages.
constexpr std::uint8_t LABEL_KEY = 'K';
constexpr std::uint8_t LABEL_FIRST_PART = 'F';
constexpr std::uint8_t LABEL_SECOND_PART = 'S';
constexpr std::uint8_t LABEL_PROCESSOR = 'P';
constexpr std::uint8_t LABEL_DISK = 'D';
constexpr std::uint8_t LABEL_ADAPTER = 'A';

struct Receipt {
    std::uint8_t flags;
    std::uint8_t key_tag[RECEIPT_KEY_TAG_SIZE];
    std::uint8_t first[RECEIPT_DIGEST_SIZE];
    std::uint8_t second[RECEIPT_DIGEST_SIZE];
    bool has_processor;
    std::uint8_t processor[RECEIPT_DIGEST_SIZE];
    bool has_disk;
    std::uint8_t disk[RECEIPT_DIGEST_SIZE];
    std::size_t adapter_count;
    std::uint8_t adapters[RECEIPT_MAX_ADAPTERS][RECEIPT_DIGEST_SIZE];  // ascending
};

// The digest of one component (or part) under key: label, then count bytes of facts.
void receipt_digest(const std::uint8_t* key, std::size_t key_size, std::uint8_t label, const std::uint8_t* facts,
                    std::size_t count, std::uint8_t digest[RECEIPT_DIGEST_SIZE]);

// The receipt of one recorded computation (report.h's record_computation, with read_disk) under
// key. The facts:
//   first part    the identifier's first part as it prints it (19 characters); none when random
//   second part   'F' (the filtered source) or 'H' (the host source), then the printed part
//   processor     the value the processor entries fold, 4 bytes, most significant first
//   disk          the serial number's last 12 characters (or all of a shorter one), as the host
//                 source takes them
//   adapter       the six address bytes the adapter source folds, in their order
// Returns false when the computation formed no identifier.
bool make_receipt(const std::uint8_t* key, std::size_t key_size, const ModeReport& reading, Receipt* receipt);

// One recorded computation of mode into *reading, disk 0 read in both modes, and its receipt
// under key. Returns false when no identifier was formed (reading tells why). The caller holds
// the library's lock.
bool take_receipt(const std::uint8_t* key, std::size_t key_size, std::int32_t mode, ModeReport* reading,
                  Receipt* receipt);

// The adapter of a reading whose digest under key is digest: its record (name, description) when
// the reading listed it, null otherwise. For telling a person which adapter a change names.
const AdapterRecord* receipt_adapter_record(const std::uint8_t* key, std::size_t key_size, const ModeReport& reading,
                                            const std::uint8_t digest[RECEIPT_DIGEST_SIZE]);

// Writes the text and its terminator into out (size bytes; RECEIPT_TEXT_SIZE always hold it).
// Returns the size needed, terminator included: the text is whole when that is at most size.
std::size_t write_receipt(const Receipt& receipt, char* out, std::size_t size);

enum class ReceiptFault {
    none,
    too_long,          // longer than any receipt between the blanks around it
    prefix,            // not "tqr1." followed by the encoded bytes
    encoding,          // not the canonical Base64url text of some bytes
    size,              // fewer bytes than the fields need, or not the number the fields call for
    check,             // the check bytes do not match: the text was changed
    flags,             // flags other than 2, 4, 12
    present,           // a present bit other than the processor's and the disk's
    adapter_count,     // more than 40 adapters
    adapter_order,     // adapter digests not ascending, or two equal
    random_first,      // a random first part whose digest is not zeros
};

// Reads a receipt's text, with blanks and line ends around it; every field checked. Never reads
// past the terminator, nor more than a receipt's length between the blanks.
ReceiptFault parse_receipt(const char* text, Receipt* receipt);

// A fault in words.
const char* receipt_fault_text(ReceiptFault fault);

// ---- Matching --------------------------------------------------------------------------------

enum class ComponentKind : std::uint8_t { processor = 1, disk = 2, adapter = 3 };
enum class ComponentChange : std::uint8_t { kept, added, removed, replaced, absent };

// The most changes two receipts can show: every component of each, all different.
constexpr std::size_t RECEIPT_MAX_CHANGES = 2 * (2 + RECEIPT_MAX_ADAPTERS);

struct ReceiptChange {
    ComponentKind kind;
    ComponentChange change;  // added (in the new receipt only) or removed (in the old only)
    std::size_t position;    // among the components of its kind in the receipt that holds it
};

struct ReceiptMatch {
    bool first_part;   // the same first part, neither random
    bool second_part;  // the same second part, from the same source
    std::size_t kept;  // components in both
    std::size_t added;
    std::size_t removed;
    std::size_t adapters_kept;
    std::size_t adapters_added;
    std::size_t adapters_removed;
    ComponentChange processor;  // kept, added, removed, replaced or absent
    ComponentChange disk;
    std::size_t change_count;
    ReceiptChange changes[RECEIPT_MAX_CHANGES];  // processor, disk, then adapters
};

// Compares two receipts of the same key. Adapters are matched by digest, so an order changed is
// no change; a replaced disk or processor counts as one removed and one added.
void match_receipts(const Receipt& old_receipt, const Receipt& new_receipt, ReceiptMatch* match);

// The policies a match is judged by.
enum class ReceiptRule {
    exact,              // both parts match, and no component was added or removed
    either_part,        // at least one part matches
    disk_and_adapters,  // the disk kept, and at least `least` adapters kept
    components,         // at least `least` components kept
};

// Whether a policy accepts the match. A policy asks for no more components than the old receipt
// holds: `least` above its count asks for all of them.
bool receipt_policy_accepts(const ReceiptMatch& match, const Receipt& old_receipt, ReceiptRule rule,
                            std::size_t least);
