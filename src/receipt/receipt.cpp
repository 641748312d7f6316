/*
 * Builds, prints, reads and compares receipts: keyed digests of the facts one identifier reading
 * was made from. make_receipt, or take_receipt which records the computation first, digests the
 * key tag, both identifier parts, the processor, the disk and each taken adapter under
 * receipt_digest with a label per kind, and sorts the adapter digests. write_receipt lays the
 * fields out after a three-byte header, appends a SHA-256 check and prints prefix plus base64url;
 * parse_receipt undoes this, testing the check before any field. match_receipts pairs two receipts
 * component by component, and receipt_policy_accepts judges that pairing under a rule.
 */
#include "receipt/receipt.h"

#include <cstring>

#include "format/identifier.h"
#include "format/line.h"
#include "format/verdict.h"
#include "scramble/hmac.h"

// 363 bytes are 121 whole groups of three, 484 characters; the other five of the 489 are the
// prefix.
static_assert(RECEIPT_MAX_BYTES == 363 && RECEIPT_MAX_LENGTH == 489, "docs/receipt.md states the sizes");

namespace {

// Put before the second part's text, so the same text read from the filtered source and from the
// host digests apart.
constexpr std::uint8_t SECOND_FROM_FILTERED = 'F';
constexpr std::uint8_t SECOND_FROM_HOST = 'H';

bool random_first(std::uint8_t flags)
{
    return (flags & FLAG_RANDOM_FIRST) != 0;
}

bool valid_flags(std::uint8_t flags)
{
    // Only the three whole combinations count; any other byte, including one with one of these
    // bits alone, is refused.
    return flags == SOURCE_FLAGS_FILTERED || flags == SOURCE_FLAGS_HOST || flags == SOURCE_FLAGS_RANDOM;
}

// Big-endian, so the processor digest does not depend on the host's byte order: 0x12345678 is
// stored 12 34 56 78.
constexpr void store_be32(std::uint8_t* bytes, std::uint32_t word)
{
    bytes[0] = static_cast<std::uint8_t>(word >> 24);
    bytes[1] = static_cast<std::uint8_t>(word >> 16);
    bytes[2] = static_cast<std::uint8_t>(word >> 8);
    bytes[3] = static_cast<std::uint8_t>(word);
}

const std::uint8_t* text_bytes(const char* text)
{
    return reinterpret_cast<const std::uint8_t*>(text);
}

// A part of the identifier as it prints it, with the label's facts: for the second part its
// source first.
void part_digest(const std::uint8_t* key, std::size_t key_size, std::uint8_t label, std::uint8_t source,
                 const char* part, std::uint8_t digest[RECEIPT_DIGEST_SIZE])
{
    // Room for the optional source byte and the part.
    std::uint8_t facts[1 + PART_LENGTH];
    std::size_t count = 0;
    // A source of 0 means none: the first part is digested alone.
    if (source != 0) {
        facts[count++] = source;
    }
    // Exactly PART_LENGTH characters as printed, no terminator, so the rest of the identifier
    // never leaks into this digest.
    std::memcpy(facts + count, part, PART_LENGTH);
    receipt_digest(key, key_size, label, facts, count + PART_LENGTH, digest);
}

int compare_digests(const std::uint8_t* a, const std::uint8_t* b)
{
    return std::memcmp(a, b, RECEIPT_DIGEST_SIZE);
}

// Adapter digests in ascending order (insertion: at most 40 of them).
void sort_adapters(Receipt* receipt)
{
    for (std::size_t i = 1; i < receipt->adapter_count; ++i) {
        std::uint8_t held[RECEIPT_DIGEST_SIZE];
        std::memcpy(held, receipt->adapters[i], sizeof held);
        std::size_t j = i;
        // Only a strictly greater digest is shifted, so equal digests keep their order.
        for (; j > 0 && compare_digests(receipt->adapters[j - 1], held) > 0; --j) {
            std::memcpy(receipt->adapters[j], receipt->adapters[j - 1], RECEIPT_DIGEST_SIZE);
        }
        std::memcpy(receipt->adapters[j], held, sizeof held);
    }
}

// The check bytes of a receipt's bytes before them.
void check_bytes(const std::uint8_t* bytes, std::size_t count, std::uint8_t check[RECEIPT_CHECK_SIZE])
{
    Sha256 hash;
    sha256_begin(&hash);
    // The prefix goes into the check too, so the check covers the text's prefix as well as the
    // bytes.
    sha256_add(&hash, text_bytes(RECEIPT_PREFIX), RECEIPT_PREFIX_LENGTH);
    sha256_add(&hash, bytes, count);
    std::uint8_t digest[SHA256_SIZE];
    sha256_end(&hash, digest);
    std::memcpy(check, digest, RECEIPT_CHECK_SIZE);
}

// The receipt's bytes into out (RECEIPT_MAX_BYTES); returns their count.
std::size_t receipt_bytes(const Receipt& receipt, std::uint8_t* out)
{
    std::size_t at = 0;
    // The layout parse_receipt reads back in the same order: flags, presence bits, adapter count,
    // key tag, first, second, the present processor and disk digests, the adapters, then the
    // check.
    out[at++] = receipt.flags;
    out[at++] = static_cast<std::uint8_t>((receipt.has_processor ? RECEIPT_HAS_PROCESSOR : 0U) |
                                          (receipt.has_disk ? RECEIPT_HAS_DISK : 0U));
    out[at++] = static_cast<std::uint8_t>(receipt.adapter_count);
    const auto put = [&](const std::uint8_t* bytes, std::size_t count) {
        std::memcpy(out + at, bytes, count);
        at += count;
    };
    put(receipt.key_tag, RECEIPT_KEY_TAG_SIZE);
    put(receipt.first, RECEIPT_DIGEST_SIZE);
    put(receipt.second, RECEIPT_DIGEST_SIZE);
    if (receipt.has_processor) {
        put(receipt.processor, RECEIPT_DIGEST_SIZE);
    }
    if (receipt.has_disk) {
        put(receipt.disk, RECEIPT_DIGEST_SIZE);
    }
    for (std::size_t i = 0; i < receipt.adapter_count; ++i) {
        put(receipt.adapters[i], RECEIPT_DIGEST_SIZE);
    }
    // The check is computed over everything written so far and stored right after it.
    check_bytes(out, at, out + at);
    return at + RECEIPT_CHECK_SIZE;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

void receipt_digest(const std::uint8_t* key, std::size_t key_size, std::uint8_t label, const std::uint8_t* facts,
                    std::size_t count, std::uint8_t digest[RECEIPT_DIGEST_SIZE])
{
    HmacSha256 mac;
    hmac_sha256_begin(&mac, key, key_size);
    // sizeof counts the domain's terminator, so its zero byte is hashed.
    hmac_sha256_add(&mac, text_bytes(RECEIPT_DOMAIN), sizeof RECEIPT_DOMAIN);
    // The label keeps kinds apart: the same facts under two labels give unrelated digests.
    hmac_sha256_add(&mac, &label, 1);
    hmac_sha256_add(&mac, facts, count);
    std::uint8_t whole[HMAC_SHA256_SIZE];
    hmac_sha256_end(&mac, whole);
    // Only the first RECEIPT_DIGEST_SIZE bytes of the MAC are kept.
    std::memcpy(digest, whole, RECEIPT_DIGEST_SIZE);
}

bool make_receipt(const std::uint8_t* key, std::size_t key_size, const ModeReport& reading, Receipt* receipt)
{
    *receipt = Receipt{};
    const std::uint32_t flags = reading.outcome.flags;
    if (!reading.started || !reading.has_identifier || std::strlen(reading.identifier) != IDENTIFIER_LENGTH ||
        !valid_flags(static_cast<std::uint8_t>(flags)) || flags > 0xFF) {
        return false;
    }
    receipt->flags = static_cast<std::uint8_t>(flags);
    std::uint8_t key_digest[RECEIPT_DIGEST_SIZE];
    // The key tag is the key's digest over no facts, so receipts made under different keys carry
    // different tags.
    receipt_digest(key, key_size, LABEL_KEY, nullptr, 0, key_digest);
    std::memcpy(receipt->key_tag, key_digest, sizeof receipt->key_tag);
    const char* first = reading.identifier;
    // The second part begins one character after the first part's end, past the separator.
    const char* second = reading.identifier + PART_LENGTH + 1;
    // A random first part is no fact of the machine, so it gets no digest.
    if (!random_first(receipt->flags)) {
        part_digest(key, key_size, LABEL_FIRST_PART, 0, first, receipt->first);
    }
    part_digest(key, key_size, LABEL_SECOND_PART,
                (flags & FLAG_SECOND_FILTERED) != 0 ? SECOND_FROM_FILTERED : SECOND_FROM_HOST, second, receipt->second);

    const ComputationRecord& record = reading.record;
    if (record.processor_read) {
        std::uint8_t value[4];
        store_be32(value, record.processor_value);
        receipt->has_processor = true;
        receipt_digest(key, key_size, LABEL_PROCESSOR, value, sizeof value, receipt->processor);
    }
    if (record.disk.entry_length > 0) {
        receipt->has_disk = true;
        receipt_digest(key, key_size, LABEL_DISK, record.disk.entry, record.disk.entry_length, receipt->disk);
    }
    // Adapters past RECEIPT_MAX_ADAPTERS are left out; adapter_count counts only those digested.
    for (std::size_t i = 0; i < record.taken_count && i < RECEIPT_MAX_ADAPTERS; ++i) {
        receipt_digest(key, key_size, LABEL_ADAPTER, record.taken[i], sizeof record.taken[i],
                       receipt->adapters[receipt->adapter_count++]);
    }
    // Sorted so that the order adapters were read in does not matter and match_receipts can walk
    // two lists in one pass.
    sort_adapters(receipt);
    return true;
}

bool take_receipt(const std::uint8_t* key, std::size_t key_size, std::int32_t mode, ModeReport* reading,
                  Receipt* receipt)
{
    // The reading is filled in first, then turned into a receipt from what it now holds.
    record_computation(mode, true, reading);
    return make_receipt(key, key_size, *reading, receipt);
}

const AdapterRecord* receipt_adapter_record(const std::uint8_t* key, std::size_t key_size, const ModeReport& reading,
                                            const std::uint8_t digest[RECEIPT_DIGEST_SIZE])
{
    const ComputationRecord& record = reading.record;
    // Each taken address is digested again under the same key; a digest made under another key
    // matches nothing, and nullptr comes back.
    for (std::size_t i = 0; i < record.taken_count; ++i) {
        std::uint8_t taken[RECEIPT_DIGEST_SIZE];
        receipt_digest(key, key_size, LABEL_ADAPTER, record.taken[i], sizeof record.taken[i], taken);
        if (compare_digests(taken, digest) != 0) {
            continue;
        }
        for (std::size_t j = 0; j < record.adapter_count; ++j) {
            const AdapterRecord& adapter = record.adapters[j];
            // The record must both come from the adapter source and be marked taken with the same
            // address.
            if (adapter.source == RecordedSource::adapters && adapter.verdict == AdapterVerdict::taken &&
                std::memcmp(adapter.address, record.taken[i], sizeof record.taken[i]) == 0) {
                return &adapter;
            }
        }
    }
    return nullptr;
}

std::size_t write_receipt(const Receipt& receipt, char* out, std::size_t size)
{
    std::uint8_t bytes[RECEIPT_MAX_BYTES];
    const std::size_t count = receipt_bytes(receipt, bytes);
    // The returned size counts the terminator and is returned whether or not it fit, so a call
    // with size 0 tells the caller how much room to give.
    const std::size_t needed = RECEIPT_PREFIX_LENGTH + base64url_length(count) + 1;
    if (needed <= size) {
        std::memcpy(out, RECEIPT_PREFIX, RECEIPT_PREFIX_LENGTH);
        base64url_encode(bytes, count, out + RECEIPT_PREFIX_LENGTH);
        out[needed - 1] = '\0';
    } else if (size > 0) {
        out[0] = '\0';
    }
    return needed;
}

ReceiptFault parse_receipt(const char* text, Receipt* receipt)
{
    *receipt = Receipt{};
    // Leading blanks are skipped.
    while (is_blank(*text)) {
        ++text;
    }
    // The receipt ends at the first blank; only blanks may follow it, however many.
    std::size_t length = 0;
    while (text[length] != '\0' && !is_blank(text[length])) {
        // Counting stops once a character beyond RECEIPT_MAX_LENGTH is seen, so an overlong text
        // is refused without measuring all of it.
        if (length == RECEIPT_MAX_LENGTH) {
            return ReceiptFault::too_long;
        }
        ++length;
    }
    // Anything but blanks after the first blank means a second word, refused as not a receipt.
    for (const char* rest = text + length; *rest != '\0'; ++rest) {
        if (!is_blank(*rest)) {
            return ReceiptFault::prefix;
        }
    }
    if (length < RECEIPT_PREFIX_LENGTH || std::memcmp(text, RECEIPT_PREFIX, RECEIPT_PREFIX_LENGTH) != 0) {
        return ReceiptFault::prefix;
    }
    std::uint8_t bytes[RECEIPT_MAX_BYTES];
    std::size_t count = 0;
    if (!base64url_decode(text + RECEIPT_PREFIX_LENGTH, length - RECEIPT_PREFIX_LENGTH, bytes, sizeof bytes, &count)) {
        return ReceiptFault::encoding;
    }
    // Shorter than the header and check means not even the fixed fields can be present.
    if (count < RECEIPT_HEADER_SIZE + RECEIPT_CHECK_SIZE) {
        return ReceiptFault::size;
    }
    // The check first: any change to a receipt that was whole is told as such, whatever field
    // it fell in.
    std::uint8_t check[RECEIPT_CHECK_SIZE];
    // The check is recomputed over all bytes but the last RECEIPT_CHECK_SIZE and compared with
    // those.
    check_bytes(bytes, count - RECEIPT_CHECK_SIZE, check);
    if (std::memcmp(check, bytes + count - RECEIPT_CHECK_SIZE, RECEIPT_CHECK_SIZE) != 0) {
        return ReceiptFault::check;
    }

    receipt->flags = bytes[0];
    if (!valid_flags(receipt->flags)) {
        return ReceiptFault::flags;
    }
    const std::uint8_t present = bytes[1];
    // Any bit other than the two known ones is refused.
    if ((present & ~(RECEIPT_HAS_PROCESSOR | RECEIPT_HAS_DISK)) != 0) {
        return ReceiptFault::present;
    }
    receipt->has_processor = (present & RECEIPT_HAS_PROCESSOR) != 0;
    receipt->has_disk = (present & RECEIPT_HAS_DISK) != 0;
    receipt->adapter_count = bytes[2];
    if (receipt->adapter_count > RECEIPT_MAX_ADAPTERS) {
        return ReceiptFault::adapter_count;
    }
    // For a processor, a disk and three adapters: header, five digests, then the check.
    const std::size_t expected = RECEIPT_HEADER_SIZE +
                                 ((receipt->has_processor ? 1U : 0U) + (receipt->has_disk ? 1U : 0U) +
                                  receipt->adapter_count) * RECEIPT_DIGEST_SIZE +
                                 RECEIPT_CHECK_SIZE;
    if (count != expected) {
        return ReceiptFault::size;
    }
    // Past the three header bytes: flags, presence, count.
    std::size_t at = 3;
    const auto take = [&](std::uint8_t* field, std::size_t size) {
        std::memcpy(field, bytes + at, size);
        at += size;
    };
    take(receipt->key_tag, RECEIPT_KEY_TAG_SIZE);
    take(receipt->first, RECEIPT_DIGEST_SIZE);
    take(receipt->second, RECEIPT_DIGEST_SIZE);
    if (receipt->has_processor) {
        take(receipt->processor, RECEIPT_DIGEST_SIZE);
    }
    if (receipt->has_disk) {
        take(receipt->disk, RECEIPT_DIGEST_SIZE);
    }
    for (std::size_t i = 0; i < receipt->adapter_count; ++i) {
        take(receipt->adapters[i], RECEIPT_DIGEST_SIZE);
        // Each digest must be strictly greater than the one before, which refuses repeats as well
        // as disorder.
        if (i > 0 && compare_digests(receipt->adapters[i - 1], receipt->adapters[i]) >= 0) {
            return ReceiptFault::adapter_order;
        }
    }
    if (random_first(receipt->flags)) {
        // A random first part must carry the all-zero digest make_receipt leaves.
        constexpr std::uint8_t ZEROS[RECEIPT_DIGEST_SIZE] = {};
        if (compare_digests(receipt->first, ZEROS) != 0) {
            return ReceiptFault::random_first;
        }
    }
    return ReceiptFault::none;
}

const char* receipt_fault_text(ReceiptFault fault)
{
    switch (fault) {
    case ReceiptFault::none:
        return "a valid receipt";
    case ReceiptFault::too_long:
        return "longer than any receipt";
    case ReceiptFault::prefix:
        return "not a receipt: it does not begin with tqr1. or holds more than one word";
    case ReceiptFault::encoding:
        return "not the Base64url text of a receipt";
    case ReceiptFault::size:
        return "a receipt of the wrong length for its fields";
    case ReceiptFault::check:
        return "the check does not match: the receipt was changed or cut";
    case ReceiptFault::flags:
        return "unknown identifier flags";
    case ReceiptFault::present:
        return "unknown component bits";
    case ReceiptFault::adapter_count:
        return "more adapters than a receipt holds";
    case ReceiptFault::adapter_order:
        return "adapter digests out of order or repeated";
    case ReceiptFault::random_first:
        return "a random first part with a digest";
    }
    return "unknown fault";
}

// ---- Matching ---------------------------------------------------------------------------------

namespace {

void add_change(ReceiptMatch* match, ComponentKind kind, ComponentChange change, std::size_t position)
{
    // Past RECEIPT_MAX_CHANGES a change is not listed, but added and removed still count it.
    if (match->change_count < RECEIPT_MAX_CHANGES) {
        match->changes[match->change_count++] = ReceiptChange{kind, change, position};
    }
    if (change == ComponentChange::added) {
        ++match->added;
    } else {
        ++match->removed;
    }
}

// A component that each receipt holds at most once: the processor, the disk.
ComponentChange match_single(ReceiptMatch* match, ComponentKind kind, bool had, const std::uint8_t* old_digest,
                             bool has, const std::uint8_t* new_digest)
{
    // A digest that differs counts as one removal and one addition, and the component is reported
    // replaced.
    if (had && has && compare_digests(old_digest, new_digest) == 0) {
        ++match->kept;
        return ComponentChange::kept;
    }
    if (had) {
        add_change(match, kind, ComponentChange::removed, 0);
    }
    if (has) {
        add_change(match, kind, ComponentChange::added, 0);
    }
    return had && has ? ComponentChange::replaced : had ? ComponentChange::removed
                                                        : has ? ComponentChange::added : ComponentChange::absent;
}

}  // namespace

void match_receipts(const Receipt& old_receipt, const Receipt& new_receipt, ReceiptMatch* match)
{
    *match = ReceiptMatch{};
    // A random first part on either side never matches, even when both are zero.
    match->first_part = !random_first(old_receipt.flags) && !random_first(new_receipt.flags) &&
                        compare_digests(old_receipt.first, new_receipt.first) == 0;
    // The second parts match only when both came from the same source and their digests agree.
    match->second_part = (old_receipt.flags & FLAG_SECOND_FILTERED) == (new_receipt.flags & FLAG_SECOND_FILTERED) &&
                         compare_digests(old_receipt.second, new_receipt.second) == 0;
    match->processor = match_single(match, ComponentKind::processor, old_receipt.has_processor, old_receipt.processor,
                                    new_receipt.has_processor, new_receipt.processor);
    match->disk = match_single(match, ComponentKind::disk, old_receipt.has_disk, old_receipt.disk,
                               new_receipt.has_disk, new_receipt.disk);
    // Both lists ascend: one walk pairs the digests they share.
    std::size_t i = 0;
    std::size_t j = 0;
    // A merge of two ascending lists: an exhausted side orders as greater or lesser so the other's
    // rest is drained. Old {a, c} and new {b, c} give a removed, b added, c kept.
    while (i < old_receipt.adapter_count || j < new_receipt.adapter_count) {
        const int order = i == old_receipt.adapter_count   ? 1
                          : j == new_receipt.adapter_count ? -1
                                                           : compare_digests(old_receipt.adapters[i], new_receipt.adapters[j]);
        if (order == 0) {
            ++match->kept;
            ++match->adapters_kept;
            ++i;
            ++j;
        } else if (order < 0) {
            // A removal's position is its index in the old list, an addition's in the new.
            add_change(match, ComponentKind::adapter, ComponentChange::removed, i++);
            ++match->adapters_removed;
        } else {
            add_change(match, ComponentKind::adapter, ComponentChange::added, j++);
            ++match->adapters_added;
        }
    }
}

bool receipt_policy_accepts(const ReceiptMatch& match, const Receipt& old_receipt, ReceiptRule rule,
                            std::size_t least)
{
    switch (rule) {
    case ReceiptRule::exact:
        // Exact means both parts and no component added or removed.
        return match.first_part && match.second_part && match.added == 0 && match.removed == 0;
    case ReceiptRule::either_part:
        return match.first_part || match.second_part;
    case ReceiptRule::disk_and_adapters: {
        // The demand is capped by what the old receipt held: least 3 with two old adapters needs
        // only two kept.
        const std::size_t needed = least < old_receipt.adapter_count ? least : old_receipt.adapter_count;
        return match.disk == ComponentChange::kept && match.adapters_kept >= needed;
    }
    case ReceiptRule::components: {
        // Every component the old receipt held can count: processor, disk and each adapter, with
        // the demand capped at that total.
        const std::size_t held =
            (old_receipt.has_processor ? 1U : 0U) + (old_receipt.has_disk ? 1U : 0U) + old_receipt.adapter_count;
        return match.kept >= (least < held ? least : held);
    }
    }
    // A rule value outside the enum is refused.
    return false;
}
