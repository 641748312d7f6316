// The library's receipts, matching and app ids over fake machines: the model's pinned answers
// through the public calls, sizes and statuses as tarnquist_computer_id gives them, every
// refusal, the match result's fields and record sizes, and app ids equal exactly when the
// Computer IDs are.
#include "tarnquist/tarnquist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "golden_receipts.h"
#include "machines.h"
#include "program_run.h"

namespace {

// What one keyed call gives back: its status, the text read back from the buffer, and the size the
// library left in its size argument.
struct Call {
    int status;
    std::string text;
    std::size_t size;
};

// A keyed call with a buffer of capacity bytes (and a marked byte past it that is never written).
template <typename Function>
Call keyed(Function function, std::size_t capacity)
{
    Call call{};
    // The buffer is one byte longer than the capacity the library is told of, and that byte is
    // filled with 'X', so any write past the capacity shows up in the check below.
    std::vector<char> buffer(capacity + 1, 'X');
    call.size = capacity;
    // A capacity of zero passes a null buffer, which makes the call a pure size query. The size is
    // both input (the capacity) and output (the length written, or the length needed).
    call.status = function(capacity > 0 ? buffer.data() : nullptr, &call.size);
    EXPECT_EQ(buffer[capacity], 'X');
    if (capacity > 0) {
        // strnlen stops at the capacity, so an unterminated buffer still yields at most capacity
        // characters. A refused call that wrote only a terminator reads back as the empty text.
        call.text.assign(buffer.data(), strnlen(buffer.data(), capacity));
    }
    return call;
}

// The lambda captures the key and flags by reference. This is sound only because keyed calls it at
// once, before this function returns.
Call receipt(const std::string& key, unsigned flags = 0, std::size_t capacity = TARNQUIST_RECEIPT_SIZE)
{
    return keyed([&](char* buffer, std::size_t* size) { return tarnquist_receipt(key.data(), key.size(), flags, buffer, size); },
                 capacity);
}

Call app_id(const std::string& key, int mode, std::size_t capacity = TARNQUIST_APP_ID_SIZE)
{
    return keyed([&](char* buffer, std::size_t* size) { return tarnquist_app_id(key.data(), key.size(), mode, buffer, size); },
                 capacity);
}

// No report is asked for. A failing status becomes the text "status N", so in
// EqualExactlyWhenTheComputerIdIs two failures with the same status count as equal identifiers.
std::string computer_id(int mode)
{
    char id[TARNQUIST_ID_SIZE];
    std::size_t size = sizeof id;
    const int status = tarnquist_computer_id(mode, id, &size, nullptr);
    // std::string(id) relies on the terminator that a successful call writes within the
    // TARNQUIST_ID_SIZE bytes.
    return status >= 0 ? std::string(id) : "status " + std::to_string(status);
}

// The record's size is set to its full size so the library accepts it. With no status pointer, any
// status other than TARNQUIST_OK fails the test and prints its text. Otherwise the status is
// handed back and left for the caller to judge.
tarnquist_match_result match(const std::string& old_receipt, const std::string& new_receipt, int rule = 0,
                             int least = 0, int* status = nullptr)
{
    tarnquist_match_result result{};
    result.size = sizeof result;
    const tarnquist_policy policy{rule, least};
    const int got = tarnquist_match(old_receipt.c_str(), new_receipt.c_str(), &policy, &result);
    if (status != nullptr) {
        *status = got;
    } else {
        EXPECT_EQ(got, TARNQUIST_OK) << tarnquist_status_text(got);
    }
    return result;
}

TEST(LibraryReceipt, ThePinnedReceiptsAndAppIds)
{
    for (const PinnedReceipt& pinned : PINNED_RECEIPTS) {
        SCOPED_TRACE(pinned.receipt);
        // The receipt's prefix alone tells whether the pinned machine has a random first part, and
        // so whether both calls must return TARNQUIST_RANDOM rather than TARNQUIST_OK.
        const bool random = std::strncmp(pinned.receipt, "tqr1.DA", 7) == 0;  // flags 12
        const int expected = random ? TARNQUIST_RANDOM : TARNQUIST_OK;
        pinned.load();
        Call call = receipt(KEY_A, pinned.adapter_mode ? TARNQUIST_RECEIPT_ADAPTER : 0);
        EXPECT_EQ(call.status, expected);
        EXPECT_EQ(call.text, pinned.receipt);
        EXPECT_EQ(call.size, std::strlen(pinned.receipt));
        // The machine is loaded afresh before the app id, so that call starts from the same fake
        // state the receipt call did.
        pinned.load();
        call = app_id(KEY_A, pinned.adapter_mode ? TARNQUIST_ADAPTER : TARNQUIST_HOST);
        EXPECT_EQ(call.status, expected);
        EXPECT_EQ(call.text, pinned.app_id);
        // An app id always has one fixed length, while a receipt's length is checked against its
        // pinned text.
        EXPECT_EQ(call.size, TARNQUIST_APP_ID_SIZE - 1U);
    }
}

TEST(LibraryReceipt, BufferSizesAsTheIdentifiersCall)
{
    const struct {
        const char* name;
        Call (*call)(std::size_t capacity);
        std::size_t length;
    } calls[] = {
        {"receipt", [](std::size_t capacity) { return receipt(KEY_A, 0, capacity); }, 73},
        {"app id", [](std::size_t capacity) { return app_id(KEY_A, TARNQUIST_HOST, capacity); }, 69},
    };
    for (const auto& call : calls) {
        load_office_desktop();
        // The expected text is taken with exactly length + 1 bytes, the smallest capacity that
        // must succeed.
        const std::string expected = call.call(call.length + 1).text;
        ASSERT_EQ(expected.size(), call.length) << call.name;
        const struct {
            std::size_t capacity;
            int status;
            std::size_t size_after;
            std::string text;
        } cases[] = {
            {call.length + 1, TARNQUIST_OK, call.length, expected},  // the text and its terminator
            {call.length, TARNQUIST_E_BUFFER, call.length + 1, ""},  // one byte short
            {1, TARNQUIST_E_BUFFER, call.length + 1, ""},
            {0, TARNQUIST_E_BUFFER, call.length + 1, ""},  // a size query with no buffer
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << call.name << ", capacity " << c.capacity);
            load_office_desktop();
            const Call got = call.call(c.capacity);
            EXPECT_EQ(got.status, c.status);
            EXPECT_EQ(got.size, c.size_after);
            EXPECT_EQ(got.text, c.text);
            // Every started network stack was stopped, whether the call succeeded or was refused
            // for its buffer.
            EXPECT_EQ(fake_platform().socket_starts, fake_platform().socket_stops);
        }
    }
}

TEST(LibraryReceipt, KeysFlagsAndModesRefusedBeforeTheMachineIsRead)
{
    const std::string short_key(TARNQUIST_KEY_MIN_SIZE - 1, 'k');
    const std::string shortest_key(TARNQUIST_KEY_MIN_SIZE, 'k');
    const struct {
        const char* name;
        const char* key;
        std::size_t key_size;
        unsigned flags;
        int mode;
        bool with_buffer;
    } cases[] = {
        {"a null key", nullptr, 32, 0, TARNQUIST_HOST, true},
        {"an empty key", KEY_A.c_str(), 0, 0, TARNQUIST_HOST, true},
        {"a key of 15 bytes", short_key.c_str(), short_key.size(), 0, TARNQUIST_HOST, true},
        {"an unknown flag, an unknown mode", KEY_A.c_str(), KEY_A.size(), 2, 7, true},
        {"a null buffer with a capacity", KEY_A.c_str(), KEY_A.size(), 0, TARNQUIST_HOST, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load_office_desktop();
        char buffer[TARNQUIST_RECEIPT_SIZE];
        std::memset(buffer, 'X', sizeof buffer);
        std::size_t size = sizeof buffer;
        EXPECT_EQ(tarnquist_receipt(c.key, c.key_size, c.flags, c.with_buffer ? buffer : nullptr, &size),
                  TARNQUIST_E_ARGUMENT);
        // A refusal sets the size to zero rather than a needed length. It also terminates a given
        // buffer at its first byte, so a caller never reads stale text.
        EXPECT_EQ(size, 0U);
        EXPECT_EQ(buffer[0], c.with_buffer ? '\0' : 'X');
        size = sizeof buffer;
        EXPECT_EQ(tarnquist_app_id(c.key, c.key_size, c.mode, c.with_buffer ? buffer : nullptr, &size),
                  TARNQUIST_E_ARGUMENT);
        EXPECT_EQ(size, 0U);
        // No network stack was started, which shows that every argument check comes before the
        // machine is read.
        EXPECT_EQ(fake_platform().socket_starts, 0) << "the machine was read";
    }
    char buffer[4] = "abc";
    // Without a place for the size, the buffer's capacity is unknown, so both calls leave its
    // bytes as they were.
    EXPECT_EQ(tarnquist_receipt(KEY_A.data(), KEY_A.size(), 0, buffer, nullptr), TARNQUIST_E_ARGUMENT);
    EXPECT_EQ(tarnquist_app_id(KEY_A.data(), KEY_A.size(), TARNQUIST_HOST, buffer, nullptr), TARNQUIST_E_ARGUMENT);
    EXPECT_STREQ(buffer, "abc");
    // Sixteen bytes are enough, and taken as they are.
    load_office_desktop();
    // The key is exactly TARNQUIST_KEY_MIN_SIZE bytes, one more than the refused short key.
    EXPECT_EQ(receipt(shortest_key).status, TARNQUIST_OK);
}

TEST(LibraryReceipt, StatusesOfTheComputation)
{
    const struct {
        const char* name;
        void (*load)();
        bool adapter_mode;
        int status;
    } cases[] = {
        {"no adapter: a random first part", load_no_adapters, false, TARNQUIST_RANDOM},
        {"no adapter, adapter mode", load_no_adapters, true, TARNQUIST_E_UNAVAILABLE},
        {"no serial number, host mode", [] {
             load_office_desktop();
             set_disk_serial(nullptr);
         }, false, TARNQUIST_E_UNAVAILABLE},
        // The adapter mode's identifier needs no disk: the receipt is made without one.
        {"no serial number, adapter mode", [] {
             load_office_desktop();
             set_disk_serial(nullptr);
         }, true, TARNQUIST_OK},
        {"the network stack does not start", [] {
             load_office_desktop();
             fake_platform().socket_start_error = 10091;
         }, false, TARNQUIST_E_SYSTEM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.load();
        const Call written = receipt(KEY_A, c.adapter_mode ? TARNQUIST_RECEIPT_ADAPTER : 0);
        EXPECT_EQ(written.status, c.status);
        // TARNQUIST_RANDOM is positive and counts as success: text and size are empty exactly when
        // the status is negative.
        EXPECT_EQ(written.text.empty(), c.status < 0);
        EXPECT_EQ(written.size == 0, c.status < 0);
        c.load();
        const Call id = app_id(KEY_A, c.adapter_mode ? TARNQUIST_ADAPTER : TARNQUIST_HOST);
        EXPECT_EQ(id.status, c.status);
        EXPECT_EQ(id.text.empty(), c.status < 0);
        if (c.status >= 0) {
            int status = 0;
            // Matching a receipt with itself shows how the disk was recorded. Only the
            // adapter-mode receipt made without a serial number holds no disk at all.
            const tarnquist_match_result self = match(written.text, written.text, TARNQUIST_POLICY_COMPONENTS, 0, &status);
            EXPECT_EQ(status, TARNQUIST_OK);
            EXPECT_EQ(self.disk, c.name == std::string("no serial number, adapter mode") ? TARNQUIST_ABSENT : TARNQUIST_KEPT);
        }
    }
    // A random first part's app id changes with the random group, as the identifier does.
    load_no_adapters();
    // Two calls on the same machine with no adapters give different app ids, so the random group
    // is drawn again on each call.
    const std::string first = app_id(KEY_A, TARNQUIST_HOST).text;
    EXPECT_NE(app_id(KEY_A, TARNQUIST_HOST).text, first);
}

// ---- tarnquist_match ---------------------------------------------------------------------------

TEST(LibraryMatch, TheResultNamesEachChangeByKindAndPosition)
{
    load_office_desktop();
    const std::string stored = receipt(KEY_A).text;
    // A USB Ethernet adapter plugged in, and the disk replaced.
    load_office_desktop();
    // A second adapter with its own address is added after the loaded one. set_disk_serial then
    // gives the same machine another disk.
    fake_platform().adapters.push_back(FakeAdapter{6, parse_address("00:0e:c6:a1:b2:c3"), L"ax88179 usb 0b95:1790"});
    set_disk_serial("WD-WX91A2345678");
    const std::string today = receipt(KEY_A).text;

    // Under the components rule with a least of 2, the two kept components (processor and old
    // adapter) are just enough. The least of 3 below refuses the same pair.
    const tarnquist_match_result result = match(stored, today, TARNQUIST_POLICY_COMPONENTS, 2);
    EXPECT_EQ(result.size, sizeof result);
    EXPECT_EQ(result.accepted, 1) << "the processor and the old adapter are kept";
    EXPECT_EQ(result.parts, 0U) << "a new adapter changes the first part, a new disk the second";
    EXPECT_EQ(result.kept, 2);
    EXPECT_EQ(result.added, 2);
    EXPECT_EQ(result.removed, 1);
    EXPECT_EQ(result.adapters_kept, 1);
    EXPECT_EQ(result.adapters_added, 1);
    EXPECT_EQ(result.adapters_removed, 0);
    EXPECT_EQ(result.processor, TARNQUIST_KEPT);
    EXPECT_EQ(result.disk, TARNQUIST_REPLACED);
    ASSERT_EQ(result.change_count, 3);
    // The disk's removal and addition come first, then the adapter's addition. The new adapter's
    // position may be 0 or 1, so the test does not pin its place among the adapters.
    EXPECT_EQ(result.changes[0].kind, TARNQUIST_COMPONENT_DISK);
    EXPECT_EQ(result.changes[0].change, TARNQUIST_REMOVED);
    EXPECT_EQ(result.changes[1].kind, TARNQUIST_COMPONENT_DISK);
    EXPECT_EQ(result.changes[1].change, TARNQUIST_ADDED);
    EXPECT_EQ(result.changes[2].kind, TARNQUIST_COMPONENT_ADAPTER);
    EXPECT_EQ(result.changes[2].change, TARNQUIST_ADDED);
    EXPECT_TRUE(result.changes[2].position == 0 || result.changes[2].position == 1);

    // The verdict of each policy on the same two receipts.
    const struct {
        int rule;
        int least;
        int accepted;
    } policies[] = {
        {TARNQUIST_POLICY_EXACT, 0, 0},
        {TARNQUIST_POLICY_EITHER_PART, 0, 0},
        {TARNQUIST_POLICY_DISK_AND_ADAPTERS, 0, 0},
        {TARNQUIST_POLICY_COMPONENTS, 2, 1},
        {TARNQUIST_POLICY_COMPONENTS, 3, 0},
    };
    // Only the components rule with a least of 2 accepts these receipts. The exact, either-part
    // and disk-and-adapters rules all refuse them, since both parts changed.
    for (const auto& p : policies) {
        SCOPED_TRACE(testing::Message() << "rule " << p.rule << ", least " << p.least);
        EXPECT_EQ(match(stored, today, p.rule, p.least).accepted, p.accepted);
    }
    // The other way about: what was added one way is removed the other.
    const tarnquist_match_result back = match(today, stored);
    EXPECT_EQ(back.adapters_removed, 1);
    EXPECT_EQ(back.adapters_added, 0);
}

TEST(LibraryMatch, EveryRefusalWithTheReceiptAtFault)
{
    load_office_desktop();
    const std::string good = receipt(KEY_A).text;
    load_office_desktop();
    const std::string other_key = receipt(KEY_B).text;
    std::string changed = good;
    // One character inside the receipt is changed, so its shape still holds and only the check
    // field can catch it.
    changed[30] = changed[30] == 'A' ? 'B' : 'A';
    // 36 characters after the prefix: 27 bytes, as many as the fields before the check need.
    const std::string cut = good.substr(0, 41);
    const tarnquist_policy exact{TARNQUIST_POLICY_EXACT, 0};
    const struct {
        const char* name;
        const char* old_receipt;
        const char* new_receipt;
        tarnquist_policy policy;
        int status;
        int faulty;
    } cases[] = {
        {"the stored receipt is not one", "tqr1.nonsense!", good.c_str(), exact, TARNQUIST_E_MALFORMED,
         TARNQUIST_FAULT_OLD},
        {"today's receipt was changed", good.c_str(), changed.c_str(), exact, TARNQUIST_E_CHECK, TARNQUIST_FAULT_NEW},
        {"today's receipt is cut", good.c_str(), cut.c_str(), exact, TARNQUIST_E_CHECK, TARNQUIST_FAULT_NEW},
        {"an identifier for a receipt", good.c_str(), "Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNm", exact,
         TARNQUIST_E_MALFORMED, TARNQUIST_FAULT_NEW},
        {"two keys", good.c_str(), other_key.c_str(), exact, TARNQUIST_E_ARGUMENT, TARNQUIST_FAULT_KEYS},
        {"no stored receipt", nullptr, good.c_str(), exact, TARNQUIST_E_ARGUMENT, 0},
        {"no receipt of today", good.c_str(), nullptr, exact, TARNQUIST_E_ARGUMENT, 0},
        {"an unknown rule", good.c_str(), good.c_str(), {4, 0}, TARNQUIST_E_ARGUMENT, 0},
        {"a negative rule", good.c_str(), good.c_str(), {-1, 0}, TARNQUIST_E_ARGUMENT, 0},
        {"a negative least", good.c_str(), good.c_str(), {TARNQUIST_POLICY_COMPONENTS, -1}, TARNQUIST_E_ARGUMENT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tarnquist_match_result result;
        // The record is filled with 0x5A first, so any field the refusal leaves unset shows up in
        // the comparison below.
        std::memset(&result, 0x5A, sizeof result);
        result.size = sizeof result;
        EXPECT_EQ(tarnquist_match(c.old_receipt, c.new_receipt, &c.policy, &result), c.status);
        EXPECT_EQ(result.faulty, c.faulty);
        // Nothing but the size and the receipt at fault is left in the record.
        tarnquist_match_result zeros{};
        zeros.size = sizeof result;
        zeros.faulty = c.faulty;
        // After a refusal the library has cleared every field except the size and the receipt at
        // fault.
        EXPECT_EQ(std::memcmp(&result, &zeros, sizeof result), 0);
    }
    tarnquist_match_result result{};
    result.size = sizeof result;
    // A missing policy or a missing result record is refused.
    EXPECT_EQ(tarnquist_match(good.c_str(), good.c_str(), nullptr, &result), TARNQUIST_E_ARGUMENT);
    EXPECT_EQ(tarnquist_match(good.c_str(), good.c_str(), &exact, nullptr), TARNQUIST_E_ARGUMENT);
    // A record smaller than the first version's is refused and left alone.
    result.size = sizeof result - 1;
    result.accepted = 77;
    EXPECT_EQ(tarnquist_match(good.c_str(), good.c_str(), &exact, &result), TARNQUIST_E_ARGUMENT);
    // The refused record's other fields keep their old values.
    EXPECT_EQ(result.accepted, 77);
    // Blanks and line ends around a stored receipt are no fault.
    EXPECT_EQ(match("\n" + good + " \r\n", good).accepted, 1);
}

// A caller built against a later header, whose record has a field appended: filled as far as
// this version knows, the rest left as it was.
TEST(LibraryMatch, ALargerRecordGetsTheFieldsThisVersionKnows)
{
    load_office_desktop();
    const std::string good = receipt(KEY_A).text;
    struct Later {
        tarnquist_match_result known;
        int appended;
    } later{};
    // The size given is the larger struct's, and the library leaves it as given rather than
    // shrinking it to its own record's size.
    later.known.size = sizeof later;
    later.appended = 1234;
    const tarnquist_policy exact{TARNQUIST_POLICY_EXACT, 0};
    EXPECT_EQ(tarnquist_match(good.c_str(), good.c_str(), &exact, &later.known), TARNQUIST_OK);
    EXPECT_EQ(later.known.size, sizeof later);
    EXPECT_EQ(later.known.accepted, 1);
    // The office desktop matched with itself keeps three components: the processor, its one
    // adapter and its disk.
    EXPECT_EQ(later.known.kept, 3);
    // The appended field past the known record is not touched.
    EXPECT_EQ(later.appended, 1234);
}

// ---- tarnquist_app_id --------------------------------------------------------------------------

struct Variant {
    const char* name;
    void (*load)();
};

// Machines whose identifiers are equal in some pairs and differ in others: the same adapters in
// another order, a dual-port card for another whose ports fold to the same bit, a new disk, a new
// adapter, a new processor.
const Variant VARIANTS[] = {
    {"office", load_office_desktop},
    {"office, another disk", [] {
         load_office_desktop();
         set_disk_serial("WD-WX91A2345678");
     }},
    {"office, an adapter more", [] {
         load_office_desktop();
         fake_platform().adapters.push_back(FakeAdapter{6, parse_address("00:0e:c6:a1:b2:c3"), L"ax88179"});
     }},
    {"office, another processor", [] {
         load_office_desktop();
         set_processor_value(0x000A0671);
     }},
    {"laptop", load_laptop},
    {"laptop, adapters reversed", [] {
         load_laptop();
         std::reverse(fake_platform().adapters.begin(), fake_platform().adapters.end());
     }},
    {"server, one dual-port card", [] {
         // The two server variants differ only in their two adapter addresses. Within each card,
         // the addresses differ only in the lowest bit of the last byte.
         load_machine("root", 0x000606A6, {{6, "00:1b:21:0a:0b:0c", L"igb"}, {6, "00:1b:21:0a:0b:0d", L"igb"}}, "PHWA1234");
     }},
    {"server, another dual-port card", [] {
         load_machine("root", 0x000606A6, {{6, "a0:36:9f:70:21:44", L"igb"}, {6, "a0:36:9f:70:21:45", L"igb"}}, "PHWA1234");
     }},
    {"wireless only", load_wireless_only},
};

TEST(LibraryAppId, EqualExactlyWhenTheComputerIdIs)
{
    for (const int mode : {TARNQUIST_HOST, TARNQUIST_ADAPTER}) {
        std::vector<std::string> identifiers;
        std::vector<std::string> app_ids;
        for (const Variant& variant : VARIANTS) {
            // Each variant is loaded again before its app id, so both calls read the same fake
            // machine.
            variant.load();
            identifiers.push_back(computer_id(mode));
            variant.load();
            const Call call = app_id(KEY_A, mode);
            // Every variant must give an app id in both modes, so the equality check below
            // compares real app ids.
            ASSERT_EQ(call.status, TARNQUIST_OK) << variant.name;
            app_ids.push_back(call.text);
        }
        int equal_pairs = 0;
        for (std::size_t i = 0; i < identifiers.size(); ++i) {
            for (std::size_t j = i + 1; j < identifiers.size(); ++j) {
                SCOPED_TRACE(std::string(VARIANTS[i].name) + " and " + VARIANTS[j].name);
                // Two identifiers are equal exactly when their app ids are. A pair equal in one
                // and different in the other fails here.
                EXPECT_EQ(identifiers[i] == identifiers[j], app_ids[i] == app_ids[j]);
                equal_pairs += identifiers[i] == identifiers[j] ? 1 : 0;
            }
        }
        // Among them, pairs of one identifier: the adapters reordered, the dual-port cards (and
        // in adapter mode the disk, which that mode does not read).
        EXPECT_GE(equal_pairs, 2) << "mode " << mode;
    }
}

}  // namespace
