// Receipts over the fake machine: the receipts and app ids of an independent model of their
// format, what a comparison says when an adapter, the disk, the disk's bus or the processor
// changes, the dual-port card the identifier cannot see change, the same machine under two keys,
// and the parser against every malformed text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "format/verdict.h"
#include "fake_platform.h"
#include "golden_lines.h"
#include "golden_receipts.h"
#include "machines.h"
#include "program_run.h"
#include "receipt/app_id.h"
#include "receipt/base64url.h"
#include "receipt/receipt.h"
#include "scramble/sha256.h"
#include "vector_file.h"

namespace {


const std::uint8_t* key_bytes(const std::string& key)
{
    return reinterpret_cast<const std::uint8_t*>(key.data());
}

// Tens of kilobytes: kept off the stack.
ModeReport reading;

// The receipt of the machine as loaded, made as the library makes it.
Receipt receipt_of(const std::string& key = KEY_A, std::int32_t mode = MODE_HOST)
{
    Receipt receipt{};
    EXPECT_TRUE(take_receipt(key_bytes(key), key.size(), mode, &reading, &receipt)) << "no identifier formed";
    return receipt;
}

std::string text_of(const Receipt& receipt)
{
    char text[RECEIPT_TEXT_SIZE];
    EXPECT_LE(write_receipt(receipt, text, sizeof text), sizeof text);
    return text;
}

std::string app_id_of(const std::string& key, std::int32_t mode)
{
    ComputeResult computed;
    compute_identifier(ComputeRequest{mode, 0, nullptr, nullptr}, &computed);
    char text[APP_ID_SIZE] = "";
    EXPECT_TRUE(make_app_id(key_bytes(key), key.size(), computed, text));
    return text;
}

TEST(Receipt, GoldenMachinesGiveTheModelsReceiptsAndAppIds)
{
    for (const PinnedReceipt& pinned : PINNED_RECEIPTS) {
        SCOPED_TRACE(pinned.receipt);
        pinned.load();
        EXPECT_EQ(text_of(receipt_of(KEY_A, pinned.adapter_mode ? MODE_ADAPTERS : MODE_HOST)), pinned.receipt);
        pinned.load();
        EXPECT_EQ(app_id_of(KEY_A, pinned.adapter_mode ? MODE_ADAPTERS : MODE_HOST), pinned.app_id);
    }
}

TEST(Receipt, ReadingTheDiskInAdapterModeLeavesTheIdentifierAsTheProgramPrintsIt)
{
    for (const GoldenCase& golden : GOLDEN) {
        if (std::string(golden.adapter_line) == FAILURE_LINE) {
            continue;
        }
        SCOPED_TRACE(golden.machine);
        golden.load();
        const Receipt receipt = receipt_of(KEY_A, MODE_ADAPTERS);
        EXPECT_EQ("ComputerID: " + std::string(reading.identifier) + "\n", golden.adapter_line);
        EXPECT_TRUE(receipt.has_disk);
        EXPECT_TRUE(reading.outcome.host.read);
    }
}

// The laptop's adapters: Wi-Fi, Ethernet, a VPN's miniport (taken by the adapter source, which
// keeps no keyword out) and an IP-HTTPS interface of another type (not taken).
TEST(Receipt, ListsWhatTheIdentifierFoldsInAnyOrder)
{
    load_laptop();
    const Receipt receipt = receipt_of();
    EXPECT_EQ(receipt.adapter_count, 3U);
    EXPECT_TRUE(receipt.has_processor);
    EXPECT_TRUE(receipt.has_disk);
    const std::string text = text_of(receipt);

    // Every order of the same adapters, and a second run, give the same text.
    load_laptop();
    std::vector<FakeAdapter> adapters = fake_platform().adapters;
    std::sort(adapters.begin(), adapters.end(),
              [](const FakeAdapter& a, const FakeAdapter& b) { return a.address < b.address; });
    do {
        load_laptop();
        fake_platform().adapters = adapters;
        EXPECT_EQ(text_of(receipt_of()), text);
    } while (std::next_permutation(adapters.begin(), adapters.end(),
                                   [](const FakeAdapter& a, const FakeAdapter& b) { return a.address < b.address; }));

    // An adapter listed twice, and one with a short address, add nothing.
    load_laptop();
    fake_platform().adapters.push_back(fake_platform().adapters[0]);
    fake_platform().adapters.push_back(FakeAdapter{6, {0x00, 0x11, 0x22, 0x33}, L"short"});
    EXPECT_EQ(text_of(receipt_of()), text);
}

// The sizes docs/receipt.md states: 1, 4 and 40 adapters (41 on the machine: the list holds 40).
TEST(Receipt, SizesForOneFourAndFortyAdapters)
{
    const struct {
        std::size_t adapters;
        std::size_t length;
    } cases[] = {{0, 63}, {1, 73}, {4, 105}, {40, 489}, {41, 489}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adapters);
        load_office_desktop();
        fake_platform().adapters.clear();
        for (std::size_t i = 0; i < c.adapters; ++i) {
            fake_platform().adapters.push_back(
                FakeAdapter{6, {0x00, 0x1b, 0x21, 0x40, static_cast<std::uint8_t>(i), 0x01}, L"Intel(R) I350"});
        }
        const std::string text = text_of(receipt_of());
        EXPECT_EQ(text.size(), c.length) << text;
        EXPECT_LE(text.size() + 1, RECEIPT_TEXT_SIZE);
        Receipt parsed;
        EXPECT_EQ(parse_receipt(text.c_str(), &parsed), ReceiptFault::none);
        EXPECT_EQ(parsed.adapter_count, std::min<std::size_t>(c.adapters, 40));
    }
}

// ---- What a comparison says --------------------------------------------------------------------

void add_usb_ethernet()
{
    fake_platform().adapters.push_back(FakeAdapter{6, parse_address("00:0e:c6:a1:b2:c3"), L"ax88179 usb 0b95:1790"});
}

// A server with a dual-port card: the two ports' addresses differ in their last bit, so their
// entries fold to that bit alone, whatever the card.
void load_dual_port_server(const char* port0, const char* port1)
{
    load_machine("root", 0x000606A6,
                 {{6, port0, L"igb pci 8086:1521"}, {6, port1, L"igb pci 8086:1521"}}, "PHWA123400AB480BGN");
}

struct ChangeCase {
    const char* name;
    void (*before)();
    void (*after)();
    std::int32_t mode;
    unsigned parts;  // MATCH_FIRST_PART | MATCH_SECOND_PART
    std::size_t adapters_kept, adapters_added, adapters_removed;
    ComponentChange disk;
    ComponentChange processor;
    // The verdicts of: exact; either part; the disk and at least 1 adapter; at least 3 components.
    bool exact, either_part, disk_and_adapter, three_components;
};

TEST(ReceiptMatch, WhatChangedAndWhatEachPolicySays)
{
    constexpr ComponentChange KEPT = ComponentChange::kept;
    constexpr ComponentChange REPLACED = ComponentChange::replaced;
    constexpr unsigned BOTH = MATCH_FIRST_PART | MATCH_SECOND_PART;
    const ChangeCase cases[] = {
        {"nothing changed", load_laptop, load_laptop, MODE_HOST, BOTH, 3, 0, 0, KEPT, KEPT, true, true, true, true},
        {"the adapters listed in another order", load_laptop, [] {
             load_laptop();
             std::reverse(fake_platform().adapters.begin(), fake_platform().adapters.end());
         }, MODE_HOST, BOTH, 3, 0, 0, KEPT, KEPT, true, true, true, true},
        {"a USB Ethernet adapter added", load_office_desktop, [] {
             load_office_desktop();
             add_usb_ethernet();
         }, MODE_HOST, MATCH_SECOND_PART, 1, 1, 0, KEPT, KEPT, false, true, true, true},
        {"the Wi-Fi card removed", load_laptop, [] {
             load_laptop();
             fake_platform().adapters.erase(fake_platform().adapters.begin());
         }, MODE_HOST, MATCH_SECOND_PART, 2, 0, 1, KEPT, KEPT, false, true, true, true},
        {"the network card replaced", load_office_desktop, [] {
             load_office_desktop();
             fake_platform().adapters[0].address = parse_address("00:1a:2b:99:88:77");
         }, MODE_HOST, MATCH_SECOND_PART, 0, 1, 1, KEPT, KEPT, false, true, false, false},
        {"the disk replaced", load_laptop, [] {
             load_laptop();
             set_disk_serial("S4EWNX0N999999  ");
         }, MODE_HOST, MATCH_FIRST_PART, 3, 0, 0, REPLACED, KEPT, false, true, false, true},
        {"a USB disk became disk 0", load_laptop, [] {
             load_laptop();
             set_disk_serial("4C530001230901115043");
             fake_platform().disk_description = {"usb", 1, "first-in-order"};
         }, MODE_HOST, MATCH_FIRST_PART, 3, 0, 0, REPLACED, KEPT, false, true, false, true},
        // Every source folds the processor's entry: a new processor changes both parts, while the
        // receipt still finds the disk and every adapter.
        {"the processor replaced", load_office_desktop, [] {
             load_office_desktop();
             set_processor_value(0x000A0671);
         }, MODE_HOST, 0, 1, 0, 0, KEPT, REPLACED, false, false, true, false},
        // The identifier cannot see one dual-port card replaced by another: both fold to the
        // same bit. The receipt sees two ports removed and two added.
        {"a dual-port card replaced by another", [] { load_dual_port_server("00:1b:21:0a:0b:0c", "00:1b:21:0a:0b:0d"); },
         [] { load_dual_port_server("a0:36:9f:70:21:44", "a0:36:9f:70:21:45"); }, MODE_HOST, BOTH, 0, 2, 2, KEPT,
         KEPT, false, true, false, false},
        // Adapter mode: the Ethernet adapter it chose is gone, so it chooses the Wi-Fi card.
        {"adapter mode, the chosen adapter removed", load_laptop, [] {
             load_laptop();
             fake_platform().adapters.erase(fake_platform().adapters.begin() + 1);
         }, MODE_ADAPTERS, 0, 2, 0, 1, KEPT, KEPT, false, false, true, true},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        const Receipt before = receipt_of(KEY_A, c.mode);
        c.after();
        const Receipt after = receipt_of(KEY_A, c.mode);
        ReceiptMatch match;
        match_receipts(before, after, &match);
        EXPECT_EQ((match.first_part ? MATCH_FIRST_PART : 0U) | (match.second_part ? MATCH_SECOND_PART : 0U), c.parts);
        EXPECT_EQ(match.adapters_kept, c.adapters_kept);
        EXPECT_EQ(match.adapters_added, c.adapters_added);
        EXPECT_EQ(match.adapters_removed, c.adapters_removed);
        EXPECT_EQ(match.disk, c.disk);
        EXPECT_EQ(match.processor, c.processor);
        EXPECT_EQ(receipt_policy_accepts(match, before, ReceiptRule::exact, 0), c.exact);
        EXPECT_EQ(receipt_policy_accepts(match, before, ReceiptRule::either_part, 0), c.either_part);
        EXPECT_EQ(receipt_policy_accepts(match, before, ReceiptRule::disk_and_adapters, 1), c.disk_and_adapter);
        EXPECT_EQ(receipt_policy_accepts(match, before, ReceiptRule::components, 3), c.three_components);

        // The totals agree with the kinds, and each change names a component of its receipt.
        const std::size_t single_kept = (match.disk == KEPT ? 1U : 0U) + (match.processor == KEPT ? 1U : 0U);
        EXPECT_EQ(match.kept, match.adapters_kept + single_kept);
        EXPECT_EQ(match.change_count, match.added + match.removed);
        for (std::size_t i = 0; i < match.change_count; ++i) {
            const ReceiptChange& change = match.changes[i];
            if (change.kind == ComponentKind::adapter) {
                const Receipt& holder = change.change == ComponentChange::added ? after : before;
                EXPECT_LT(change.position, holder.adapter_count);
            } else {
                EXPECT_EQ(change.position, 0U);
            }
        }
    }
}

TEST(ReceiptMatch, PartsAgreeWithTheIdentifiersComparison)
{
    // The part digests say what tarnquist_compare says of the two identifiers.
    load_laptop();
    const Receipt host = receipt_of(KEY_A, MODE_HOST);
    load_laptop();
    const Receipt adapter = receipt_of(KEY_A, MODE_ADAPTERS);
    load_no_adapters();
    const Receipt random = receipt_of(KEY_A, MODE_HOST);
    ReceiptMatch match;
    match_receipts(host, adapter, &match);
    EXPECT_TRUE(match.first_part);
    EXPECT_FALSE(match.second_part) << "a disk's part never matches an adapter's";
    match_receipts(random, random, &match);
    EXPECT_FALSE(match.first_part) << "a random group matches nothing, not even itself";
    EXPECT_TRUE(match.second_part);
    // A machine without adapters can still be held by its disk and processor.
    EXPECT_TRUE(receipt_policy_accepts(match, random, ReceiptRule::disk_and_adapters, 2));
    EXPECT_TRUE(receipt_policy_accepts(match, random, ReceiptRule::components, 5));
    EXPECT_FALSE(receipt_policy_accepts(match, random, ReceiptRule::exact, 0));
}

TEST(ReceiptMatch, LeastIsCappedAtWhatTheOldReceiptHolds)
{
    load_laptop();
    const Receipt old_receipt = receipt_of();
    load_laptop();
    fake_platform().adapters.erase(fake_platform().adapters.begin());
    const Receipt new_receipt = receipt_of();
    ReceiptMatch match;
    match_receipts(old_receipt, new_receipt, &match);
    ASSERT_EQ(match.adapters_kept, 2U);
    // Three adapters held, two kept: "at least 2" passes, "at least 3" and anything above fails.
    EXPECT_TRUE(receipt_policy_accepts(match, old_receipt, ReceiptRule::disk_and_adapters, 2));
    EXPECT_FALSE(receipt_policy_accepts(match, old_receipt, ReceiptRule::disk_and_adapters, 3));
    EXPECT_FALSE(receipt_policy_accepts(match, old_receipt, ReceiptRule::disk_and_adapters, 100));
    // Five components held, four kept.
    EXPECT_TRUE(receipt_policy_accepts(match, old_receipt, ReceiptRule::components, 4));
    EXPECT_FALSE(receipt_policy_accepts(match, old_receipt, ReceiptRule::components, 5));
    // The same machine unchanged passes any least.
    match_receipts(old_receipt, old_receipt, &match);
    EXPECT_TRUE(receipt_policy_accepts(match, old_receipt, ReceiptRule::disk_and_adapters, 100));
    EXPECT_TRUE(receipt_policy_accepts(match, old_receipt, ReceiptRule::components, 100));
}

// ---- Keys ----------------------------------------------------------------------------------------

std::set<std::string> digests_of(const Receipt& receipt)
{
    std::set<std::string> digests;
    const auto add = [&](const std::uint8_t* digest, std::size_t size) { digests.insert(hex_of(digest, size)); };
    add(receipt.key_tag, sizeof receipt.key_tag);
    if ((receipt.flags & 8U) == 0) {
        add(receipt.first, sizeof receipt.first);
    }
    add(receipt.second, sizeof receipt.second);
    if (receipt.has_processor) {
        add(receipt.processor, sizeof receipt.processor);
    }
    if (receipt.has_disk) {
        add(receipt.disk, sizeof receipt.disk);
    }
    for (std::size_t i = 0; i < receipt.adapter_count; ++i) {
        add(receipt.adapters[i], RECEIPT_DIGEST_SIZE);
    }
    return digests;
}

TEST(ReceiptKeys, SameMachineUnderTwoKeysSharesNoDigest)
{
    for (const GoldenCase& golden : GOLDEN) {
        for (const std::int32_t mode : {MODE_HOST, MODE_ADAPTERS}) {
            if (std::string(mode == MODE_HOST ? golden.host_line : golden.adapter_line) == FAILURE_LINE) {
                continue;
            }
            SCOPED_TRACE(std::string(golden.machine) + (mode == MODE_HOST ? ", host mode" : ", adapter mode"));
            golden.load();
            const Receipt a = receipt_of(KEY_A, mode);
            golden.load();
            const Receipt b = receipt_of(KEY_B, mode);
            const std::set<std::string> in_a = digests_of(a);
            const std::set<std::string> in_b = digests_of(b);
            for (const std::string& digest : in_a) {
                EXPECT_EQ(in_b.count(digest), 0U) << digest << " is in both";
            }
            golden.load();
            const std::string app_a = app_id_of(KEY_A, mode);
            golden.load();
            EXPECT_NE(app_id_of(KEY_B, mode), app_a);
        }
    }
}

// The receipt's bytes hold no address, no piece of the serial number and no identifier part, in
// any case or order of their bytes.
TEST(ReceiptKeys, NoValueOfTheMachineInTheReceipt)
{
    load_laptop();
    const std::string text = text_of(receipt_of());
    std::uint8_t bytes[RECEIPT_MAX_BYTES];
    std::size_t count = 0;
    ASSERT_TRUE(base64url_decode(text.c_str() + RECEIPT_PREFIX_LENGTH, text.size() - RECEIPT_PREFIX_LENGTH, bytes,
                                 sizeof bytes, &count));
    const std::string decoded(reinterpret_cast<const char*>(bytes), count);
    for (const FakeAdapter& adapter : fake_platform().adapters) {
        // Any three bytes of an address in a row, forwards.
        for (std::size_t i = 0; i + 3 <= adapter.address.size(); ++i) {
            const std::string piece(adapter.address.begin() + static_cast<long>(i),
                                    adapter.address.begin() + static_cast<long>(i) + 3);
            EXPECT_EQ(decoded.find(piece), std::string::npos) << hex_of(piece);
        }
    }
    for (const char* piece : {"S4EW", "NX0N", "1234", "3456", "FgY7", "YDo+"}) {
        EXPECT_EQ(text.find(piece), std::string::npos) << piece;
        EXPECT_EQ(decoded.find(piece), std::string::npos) << piece;
    }
}

// ---- The parser ----------------------------------------------------------------------------------

// A receipt's bytes with a correct check over them, as a writer that does not follow the rules
// would send: the check passes and the field is what is refused.
std::string with_check(std::vector<std::uint8_t> bytes)
{
    Sha256 hash;
    sha256_begin(&hash);
    sha256_add(&hash, reinterpret_cast<const std::uint8_t*>(RECEIPT_PREFIX), RECEIPT_PREFIX_LENGTH);
    sha256_add(&hash, bytes.data(), bytes.size());
    std::uint8_t digest[SHA256_SIZE];
    sha256_end(&hash, digest);
    bytes.insert(bytes.end(), digest, digest + RECEIPT_CHECK_SIZE);
    std::string text(base64url_length(bytes.size()), '\0');
    base64url_encode(bytes.data(), bytes.size(), text.data());
    return RECEIPT_PREFIX + text;
}

std::vector<std::uint8_t> bytes_of_receipt(const std::string& text)
{
    std::vector<std::uint8_t> bytes(RECEIPT_MAX_BYTES);
    std::size_t count = 0;
    EXPECT_TRUE(base64url_decode(text.c_str() + RECEIPT_PREFIX_LENGTH, text.size() - RECEIPT_PREFIX_LENGTH,
                                 bytes.data(), bytes.size(), &count));
    bytes.resize(count - RECEIPT_CHECK_SIZE);
    return bytes;
}

TEST(ReceiptParser, RefusesEveryMalformedText)
{
    load_laptop();
    const std::string valid = text_of(receipt_of());
    const std::vector<std::uint8_t> body = bytes_of_receipt(valid);
    ASSERT_EQ(body[2], 3U) << "the laptop's three adapters";
    // The body's fields: flags 0, present 1, count 2, then the key tag and the digests from 3.
    const std::size_t first_adapter = RECEIPT_HEADER_SIZE + 2 * RECEIPT_DIGEST_SIZE;
    const auto changed = [&](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> bytes = body;
        bytes[at] = value;
        return bytes;
    };
    std::vector<std::uint8_t> swapped = body;
    std::swap_ranges(swapped.begin() + static_cast<long>(first_adapter),
                     swapped.begin() + static_cast<long>(first_adapter + RECEIPT_DIGEST_SIZE),
                     swapped.begin() + static_cast<long>(first_adapter + RECEIPT_DIGEST_SIZE));
    std::vector<std::uint8_t> repeated = body;
    std::copy_n(repeated.begin() + static_cast<long>(first_adapter), RECEIPT_DIGEST_SIZE,
                repeated.begin() + static_cast<long>(first_adapter + RECEIPT_DIGEST_SIZE));
    std::vector<std::uint8_t> one_adapter_more = body;
    one_adapter_more[2] = 4;
    std::vector<std::uint8_t> random_with_digest = body;
    random_with_digest[0] = 12;

    struct Case {
        const char* name;
        std::string text;
        ReceiptFault fault;
    };
    const Case cases[] = {
        {"the empty text", "", ReceiptFault::prefix},
        {"blanks alone", " \r\n\t ", ReceiptFault::prefix},
        {"the prefix alone", "tqr1.", ReceiptFault::size},
        {"another version", "tqr2." + valid.substr(5), ReceiptFault::prefix},
        {"the prefix in capitals", "TQR1." + valid.substr(5), ReceiptFault::prefix},
        {"an identifier", pinned_identifiers().front(), ReceiptFault::prefix},
        {"a second word after it", valid + " tqr1.AAAA", ReceiptFault::prefix},
        {"two receipts joined", valid + valid, ReceiptFault::encoding},
        {"Base64 padding", valid + "==", ReceiptFault::encoding},
        {"the standard alphabet's +", valid.substr(0, 20) + "+" + valid.substr(21), ReceiptFault::encoding},
        {"a zero byte's stand-in", valid.substr(0, 20) + "\x01" + valid.substr(21), ReceiptFault::encoding},
        // One character more makes a byte more (a zero); three more leave one character over.
        {"a character over", valid + "A", ReceiptFault::check},
        {"three characters over", valid + "AAA", ReceiptFault::encoding},
        {"longer than any receipt", "tqr1." + std::string(RECEIPT_MAX_LENGTH, 'A'), ReceiptFault::too_long},
        {"cut by one byte's characters", valid.substr(0, valid.size() - 2), ReceiptFault::check},
        {"a digest's character changed", valid.substr(0, 30) + (valid[30] == 'A' ? "B" : "A") + valid.substr(31),
         ReceiptFault::check},
        {"fewer bytes than the header", with_check({4, 3, 0}), ReceiptFault::size},
        {"a digest missing", with_check(std::vector<std::uint8_t>(body.begin(), body.end() - 8)), ReceiptFault::size},
        {"an adapter more than it holds", with_check(one_adapter_more), ReceiptFault::size},
        {"unknown flags", with_check(changed(0, 3)), ReceiptFault::flags},
        {"an unknown component bit", with_check(changed(1, 7)), ReceiptFault::present},
        {"41 adapters", with_check(changed(2, 41)), ReceiptFault::adapter_count},
        {"adapters out of order", with_check(swapped), ReceiptFault::adapter_order},
        {"an adapter repeated", with_check(repeated), ReceiptFault::adapter_order},
        {"a random first part with a digest", with_check(random_with_digest), ReceiptFault::random_first},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Receipt receipt;
        EXPECT_EQ(parse_receipt(c.text.c_str(), &receipt), c.fault) << c.text;
        EXPECT_STRNE(receipt_fault_text(c.fault), "");
    }
    // With_check itself writes what the parser takes.
    Receipt receipt;
    EXPECT_EQ(parse_receipt(with_check(body).c_str(), &receipt), ReceiptFault::none);
    EXPECT_EQ(with_check(body), valid);
    // Blanks and line ends around it are no fault.
    EXPECT_EQ(parse_receipt(("\n  " + valid + " \r\n\n").c_str(), &receipt), ReceiptFault::none);
}

TEST(ReceiptParser, EveryCutAndEverySingleChangeIsRefused)
{
    load_laptop();
    const std::string valid = text_of(receipt_of());
    Receipt receipt;
    for (std::size_t length = 0; length < valid.size(); ++length) {
        EXPECT_NE(parse_receipt(valid.substr(0, length).c_str(), &receipt), ReceiptFault::none) << length;
    }
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.";
    for (std::size_t at = 0; at < valid.size(); ++at) {
        for (const char c : alphabet) {
            if (c == valid[at]) {
                continue;
            }
            std::string changed = valid;
            changed[at] = c;
            ASSERT_NE(parse_receipt(changed.c_str(), &receipt), ReceiptFault::none) << changed;
        }
    }
}

TEST(Base64Url, RoundTripsAndRefusesEveryTextButTheCanonicalOne)
{
    // RFC 4648 section 10's test vectors, in the URL alphabet and without padding.
    const struct {
        const char* bytes;
        const char* text;
    } vectors[] = {{"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"},
                   {"foobar", "Zm9vYmFy"}};
    for (const auto& v : vectors) {
        const std::size_t count = std::strlen(v.bytes);
        std::string text(base64url_length(count), '\0');
        base64url_encode(reinterpret_cast<const std::uint8_t*>(v.bytes), count, text.data());
        EXPECT_EQ(text, v.text);
        std::uint8_t decoded[8];
        std::size_t decoded_count = 99;
        ASSERT_TRUE(base64url_decode(v.text, std::strlen(v.text), decoded, sizeof decoded, &decoded_count));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded), decoded_count), v.bytes);
    }
    // The URL alphabet's two characters: 0xfb 0xff is "-_8" (standard "+/8=").
    const std::uint8_t high[] = {0xFB, 0xFF};
    char text[4] = "";
    base64url_encode(high, sizeof high, text);
    EXPECT_EQ(std::string(text, 3), "-_8");

    std::uint8_t out[8];
    std::size_t count = 0;
    for (const char* refused : {"Z", "Zh", "Zm9", "Zg==", "Zm+v", "Zm/v", "Zm9 ", "Zm9vYmFyZm9vYmFy"}) {
        EXPECT_FALSE(base64url_decode(refused, std::strlen(refused), out, 6, &count)) << refused;
    }
}

}  // namespace
