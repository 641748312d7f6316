// The three producers over the fake platform: their lists, their failures and diagnostics in
// order, and their caching.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "diag/diagnostic.h"
#include "fake_platform.h"
#include "identity/dispatcher.h"
#include "identity/entry_list.h"
#include "identity/producers.h"
#include "machines.h"
#include "platform/processor.h"
#include "program_run.h"

namespace {

// Every list entry is twelve hex characters, and this is the user entry that load gives by
// default.
const std::string ALICE = "20616c696365";      // " alice"
// Processor entries are the value in hex, padded to twelve characters.
const std::string CPU_0906EA = "0000000906EA";  // processor value 0x000906EA

// A producer under test: name labels the trace, and build returns the list text, or null when the
// build fails.
struct Producer {
    const char* name;
    const char* (*build)();
};

// The tests that must hold for every producer loop over this table.
const Producer PRODUCERS[] = {
    {"adapters", build_adapter_list},
    {"filtered", build_filtered_adapter_list},
    {"host", build_host_composite},
};

// list is what the producer returned, and err is everything it wrote on standard error while it
// ran.
struct Build {
    const char* list;
    std::string err;
};

// Runs a producer with the class-2 diagnostics shown and captures them.
Build build(const char* (*producer)())
{
    // Clears diagnostics left by earlier builds before this one reports.
    reset_diagnostics();
    diagnostic_level = 1;
    testing::internal::CaptureStderr();
    const char* list = producer();
    // Buffered output is flushed so it lands in the capture before the capture ends.
    std::fflush(stderr);
    Build result{list, testing::internal::GetCapturedStderr()};
    // Reset to 0, so producers that the tests call directly write nothing.
    diagnostic_level = 0;
    return result;
}

std::string text_of(const char* list)
{
    // Lets a null list be compared as text instead of building a string from a null pointer.
    return list == nullptr ? "(null)" : list;
}

// The defaults give the user and processor entries held in ALICE and CPU_0906EA, and the disk
// serial is always the same.
void load(const std::vector<MachineAdapter>& adapters, const char* user = "alice", unsigned cpu = 0x000906EA)
{
    load_machine(user, cpu, adapters, "WD-WCC4N1234567");
    // The producers cache their lists, so without this reset the list built for the previous
    // machine would be returned.
    reset_identity_sources();
}

TEST(AdapterList, TakesEthernetAndWirelessEachAddressOnce)
{
    // The address 00:1a:2b:3c:4d:5e becomes 3C4D5E001A2B: its last three bytes, then its first
    // three, in upper-case hex. The leading "03" counts the user entry, the processor entry and
    // this one.
    struct Case {
        const char* name;
        std::vector<MachineAdapter> adapters;
        std::string expected;
    } cases[] = {
        {"one Ethernet adapter", {{6, "00:1a:2b:3c:4d:5e", L"eth"}}, "03" + ALICE + CPU_0906EA + "3C4D5E001A2B"},
        {"only wireless of type and length, even when down",
         {{24, "", L"loopback"},
          {6, "01:02:03:04:05", L"five bytes"},
          {131, "02:50:41:00:00:01", L"tunnel type"},
          {71, "a4:c3:f0:85:12:9b", L"wireless"}},
         "03" + ALICE + CPU_0906EA + "85129BA4C3F0"},
        {"duplicate address counted once",
         {{6, "00:1a:2b:3c:4d:5e", L"a"}, {71, "00:1a:2b:3c:4d:5e", L"b"}, {6, "00:1a:2b:3c:4d:5f", L"c"}},
         "04" + ALICE + CPU_0906EA + "3C4D5E001A2B" + "3C4D5F001A2B"},
        {"eight-byte address gives its first six", {{6, "00:1a:2b:3c:4d:5e:6f:70", L"firewire"}},
         "03" + ALICE + CPU_0906EA + "3C4D5E001A2B"},
        {"all-zero address is an address", {{6, "00:00:00:00:00:00", L"zero"}},
         "03" + ALICE + CPU_0906EA + "000000000000"},
        {"keywords do not matter here", {{6, "00:1a:2b:3c:4d:5e", L"Contoso VPN"}},
         "03" + ALICE + CPU_0906EA + "3C4D5E001A2B"},
    };
    // Each load also clears the cached list, so every case builds afresh.
    for (const auto& c : cases) {
        load(c.adapters);
        const Build result = build(build_adapter_list);
        EXPECT_EQ(text_of(result.list), c.expected) << c.name;
        EXPECT_EQ(result.err, "") << c.name;
        // Every heap block taken during the build must have been given back.
        EXPECT_EQ(fake_platform().heap_allocs, fake_platform().heap_frees) << c.name;
    }
}

TEST(AdapterList, EntryFoundAnywhereInTheListIsSkipped)
{
    // User "123456" and processor 0 give 313233343536 000000000000; the address
    // 00:00:00:34:35:36 makes the entry 343536000000, which straddles the two.
    load({{6, "00:00:00:34:35:36", L"straddles"}, {6, "00:1a:2b:3c:4d:5e", L"eth"}}, "123456", 0);
    // The search matches the entry at any character position, not only on twelve-character
    // boundaries, so only the second adapter is added and the count is 03.
    EXPECT_EQ(text_of(build_adapter_list()), "03313233343536000000000000" "3C4D5E001A2B");
}

TEST(AdapterList, CountHasTwoDigitsAndNeverOverrunsTheList)
{
    // 10 and 40 stay within the cap on adapter entries, while 41 and 60 go past it.
    for (const int adapters : {10, 40, 41, 60}) {
        std::vector<std::string> addresses;
        for (int i = 0; i < adapters; ++i) {
            char address[32];
            // The addresses differ in their fourth byte, so none of them is dropped as a
            // duplicate.
            std::snprintf(address, sizeof address, "02:00:00:%02x:00:01", i);
            addresses.push_back(address);
        }
        std::vector<MachineAdapter> machine;
        for (const std::string& address : addresses) {
            machine.push_back({6, address.c_str(), L"eth"});
        }
        load(machine);
        const std::string list = text_of(build_adapter_list());
        const int taken = adapters < 40 ? adapters : 40;
        char count[16];
        // The count includes the user and processor entries: with 60 adapters, 40 are taken and
        // the count reads "42".
        std::snprintf(count, sizeof count, "%02d", taken + 2);
        EXPECT_EQ(list.substr(0, 2), count) << adapters << " adapters";
        // Forty-two twelve-character entries after the two count digits give 2 + 504 = 506
        // characters.
        EXPECT_EQ(list.size(), 2 + 12 * static_cast<std::size_t>(taken + 2)) << adapters << " adapters";
        // Even the largest list, 506 characters, stays within 511.
        EXPECT_LE(list.size(), 511U);
    }
}

TEST(AdapterList, UserEntry)
{
    struct Case {
        const char* name;
        const char* user;  // null: the user name cannot be read
        const char* entry;
    } cases[] = {
        {"long name, first six", "administrator", "61646d696e69"},
        {"short name, right-aligned", "ab", "202020206162"},
        {"no user name", nullptr, "4e6f55736572"},
        {"empty name", "", "202020202020"},
        {"characters of 0x80 and above stay two digits", "jos\xE9phine", "6a6f73e97068"},
    };
    for (const auto& c : cases) {
        // A name is loaded even in the failing case, and user_fails then makes the read fail.
        load({{6, "00:1a:2b:3c:4d:5e", L"eth"}}, c.user == nullptr ? "x" : c.user);
        fake_platform().user_fails = c.user == nullptr;
        const Build result = build(build_adapter_list);
        EXPECT_EQ(text_of(result.list), std::string("03") + c.entry + CPU_0906EA + "3C4D5E001A2B") << c.name;
        EXPECT_EQ(result.err, "") << c.name;  // a failed user name is not reported
    }
}

TEST(AdapterList, ProcessorValue)
{
    // leaves maps a leaf number to the four registers it returns. In the third case the twelve
    // brand-string words XOR to 0xE111111E, and 0xE111111E XOR 0x000906EA = 0xE11817F4. The other
    // registers of leaf 1 do not count, as the first case shows. In the second case the highest
    // extended leaf is 0x80000003, so leaf 0x80000002 is ignored.
    struct Case {
        const char* name;
        std::map<std::uint32_t, std::array<std::uint32_t, 4>> leaves;
        std::uint32_t value;
    } cases[] = {
        {"leaf 1 only", {{1, {0x000906EA, 1, 2, 3}}}, 0x000906EA},
        {"no brand string below 0x80000004",
         {{1, {0x000906EA, 0, 0, 0}}, {0x80000000, {0x80000003, 0, 0, 0}}, {0x80000002, {0xFF, 0, 0, 0}}},
         0x000906EA},
        {"brand string words folded in",
         {{1, {0x000906EA, 0, 0, 0}},
          {0x80000000, {0x80000008, 0, 0, 0}},
          {0x80000002, {0x10000000, 0x01000000, 0x00100000, 0x00010000}},
          {0x80000003, {0x00001000, 0x00000100, 0x00000010, 0x00000001}},
          {0x80000004, {0xF0000000, 0, 0, 0x0000000F}}},
         0xE11817F4},
    };
    for (const auto& c : cases) {
        // processor_identification is called directly here, so the whole fake is reset instead of
        // going through load.
        reset_fake_platform();
        fake_platform().cpuid = c.leaves;
        ProcessorIdentification processor;
        // 0 reports success, and the value is then compared on its own.
        EXPECT_EQ(processor_identification(&processor), 0U) << c.name;
        EXPECT_EQ(processor.value, c.value) << c.name;
    }
}

// A processor that gives no identification (an aarch64 system with neither the kernel's register
// file nor its emulated read) fails every source with the system's error, rather than let a
// made-up value stand in for it; and the failure is not kept, so a later build asks again.
TEST(UnidentifiedProcessor, FailsEverySourceWithTheSystemError)
{
    for (const Producer& producer : PRODUCERS) {
        SCOPED_TRACE(producer.name);
        load({{6, "00:1a:2b:3c:4d:5e", L"eth"}});
        // The processor query fails with 95, and the fake gives that code a text, which produces
        // the message's second line.
        fake_platform().processor_error = 95;
        fake_platform().error_texts = {{95, "Operation not supported"}};
        // Discards any note left by an earlier build, so the note read below comes from this one.
        take_failure_note();
        const Build failed = build(producer.build);
        EXPECT_EQ(failed.list, nullptr);
        EXPECT_EQ(failed.err,
                  "Reading the processor's identification failed with error 95\n\tError: Operation not supported\n");
        const FailureNote note = take_failure_note();
        EXPECT_EQ(note.code, 2018);
        EXPECT_EQ(note.system_error, 95U);
        EXPECT_EQ(fake_platform().heap_allocs, fake_platform().heap_frees);
        EXPECT_EQ(fake_platform().disk_opens, 0) << "nothing read after the processor failed";

        fake_platform().processor_error = 0;
        const Build recovered = build(producer.build);
        ASSERT_NE(recovered.list, nullptr);
        // Offset 14 skips the two count digits and the twelve-character user entry, which leaves
        // the processor entry.
        EXPECT_EQ(std::string(recovered.list).substr(14, 12), CPU_0906EA);
        // Two calls: the failure was not kept, so the second build asked again.
        EXPECT_EQ(fake_platform().processor_calls, 2);
    }
}

// Failures of the adapter query, with the diagnostics that each gives in order.
struct QueryFailure {
    const char* name;
    // Successive adapter queries return these in order, and 111 makes the producer retry with a
    // larger block.
    std::vector<std::uint32_t> results;  // scripted query results
    // The 1-based number of the heap allocation that fails, or 0 for none; failing attempt N
    // follows N - 1 overflow results.
    int fail_heap_at;
    const char* adapter_list_err;
    const char* filtered_list_err;
    // Expected reads of the user name: none when no block can be had, one when the query itself
    // fails.
    int user_calls;
};

const char* const BUFFER = "Cannot allocate memory for the network adapter query.\n";
const char* const NO_ADDRESS = "No usable network adapter address.\n";

// Four overflows use up every attempt. A system text loses its line ending and follows a tab. Code
// 232 has no text in error_texts yet still prints one, and code 1234567 prints no second line at
// all.
const QueryFailure QUERY_FAILURES[] = {
    {"no block on attempt 1", {}, 1, BUFFER, BUFFER, 0},
    {"no block on attempt 2", {111}, 2, BUFFER, BUFFER, 0},
    {"no block on attempt 3", {111, 111}, 3, BUFFER, BUFFER, 0},
    {"no block on attempt 4", {111, 111, 111}, 4, BUFFER, BUFFER, 0},
    {"buffer overflow four times", {111, 111, 111, 111}, 0,
     "Query of the network adapters failed with error 111\n\tError: The data area passed to a system call is too small.\n"
     "No usable network adapter address.\n",
     "Query of the network adapters failed with error 111\n\tError: The data area passed to a system call is too small.\n"
     "No usable network adapter address.\n",
     1},
    {"no data", {232}, 0,
     "Query of the network adapters failed with error 232\n\tError: the system reports no network adapter at all.\n"
     "No usable network adapter address.\n",
     "Query of the network adapters failed with error 232\n\tError: the system reports no network adapter at all.\n"
     "No usable network adapter address.\n",
     1},
    {"other error with a system text", {87}, 0,
     "Query of the network adapters failed with error 87\n\tError: The parameter is incorrect.\n"
     "No usable network adapter address.\n",
     "Query of the network adapters failed with error 87\n\tError: The parameter is incorrect.\n"
     "No usable network adapter address.\n",
     1},
    {"other error without a system text", {1234567}, 0,
     "Query of the network adapters failed with error 1234567\nNo usable network adapter address.\n",
     "Query of the network adapters failed with error 1234567\nNo usable network adapter address.\n", 1},
};

TEST(ProducerAdapterQuery, FailuresReportInOrderAndReleaseEverything)
{
    for (const QueryFailure& failure : QUERY_FAILURES) {
        // Both adapter producers go through every failure and must report it in the same words.
        for (const auto producer : {build_adapter_list, build_filtered_adapter_list}) {
            const bool filtered = producer == build_filtered_adapter_list;
            SCOPED_TRACE(std::string(failure.name) + (filtered ? " (filtered)" : ""));
            load({{6, "00:1a:2b:3c:4d:5e", L"eth"}});
            fake_platform().query_results = failure.results;
            fake_platform().fail_heap_at = failure.fail_heap_at;
            fake_platform().error_texts = {{111, "The data area passed to a system call is too small.\r\n"},
                                           {87, "The parameter is incorrect.\r\n"}};
            const Build result = build(producer);
            EXPECT_EQ(result.list, nullptr);
            EXPECT_EQ(result.err, filtered ? failure.filtered_list_err : failure.adapter_list_err);
            EXPECT_EQ(fake_platform().user_calls, failure.user_calls);
            // A scripted allocation failure is counted as an allocation but has no block to free,
            // hence the one subtracted.
            EXPECT_EQ(fake_platform().heap_allocs - (failure.fail_heap_at != 0 ? 1 : 0), fake_platform().heap_frees);
            EXPECT_EQ(fake_platform().error_texts_given, fake_platform().error_texts_freed);
            // However the results are scripted, the adapter query is tried at most four times.
            EXPECT_LE(fake_platform().adapter_queries, 4);
        }
    }
}

TEST(ProducerAdapterQuery, GrowsTheBlockToTheSizeAsked)
{
    load({{6, "00:1a:2b:3c:4d:5e", L"eth"}});
    // Three overflows, each asking for 30000 bytes, and then a fourth query that succeeds.
    fake_platform().query_results = {111, 111, 111};
    fake_platform().overflow_size = 30000;
    const Build result = build(build_adapter_list);
    EXPECT_EQ(text_of(result.list), "03" + ALICE + CPU_0906EA + "3C4D5E001A2B");
    EXPECT_EQ(fake_platform().adapter_queries, 4);
    // Each attempt takes a new block and frees it, four times in all.
    EXPECT_EQ(fake_platform().heap_allocs, 4);
    EXPECT_EQ(fake_platform().heap_frees, 4);
}

TEST(AdapterList, NothingQualifies)
{
    // The loopback type, the tunnel type and a three-byte Ethernet address each fail the type or
    // length rule.
    load({{24, "00:00:00:00:00:00", L"loopback"}, {131, "02:50:41:00:00:01", L"tunnel"}, {6, "00:11:22", L"short"}});
    const Build result = build(build_adapter_list);
    EXPECT_EQ(result.list, nullptr);
    EXPECT_EQ(result.err, NO_ADDRESS);
}

TEST(Caching, SecondCallAsksNothingAndAFailureIsRetried)
{
    for (const Producer& producer : PRODUCERS) {
        SCOPED_TRACE(producer.name);
        load({{6, "00:1a:2b:3c:4d:5e", L"eth"}});
        // The first build runs with diagnostics off and fills the cache.
        const char* first = producer.build();
        ASSERT_NE(first, nullptr);
        const std::string text = first;
        // A copy of the fake's counters, so any query made by the second call shows up as a
        // difference.
        const FakePlatform before = fake_platform();
        const Build again = build(producer.build);
        // The same pointer, not just the same text: the cached list is handed back.
        EXPECT_EQ(again.list, first);
        EXPECT_EQ(text_of(again.list), text);
        EXPECT_EQ(again.err, "");
        EXPECT_EQ(fake_platform().adapter_queries, before.adapter_queries);
        EXPECT_EQ(fake_platform().user_calls, before.user_calls);
        EXPECT_EQ(fake_platform().cpuid_calls, before.cpuid_calls);
        EXPECT_EQ(fake_platform().disk_opens, before.disk_opens);

        // A failed build stores nothing: the next call builds again and reports again.
        reset_identity_sources();
        // With no adapters the two adapter producers find no address, and the failing storage
        // query leaves the host composite without a serial, so all three fail.
        fake_platform().adapters.clear();
        fake_platform().storage_fails = true;
        const Build failed = build(producer.build);
        const Build retried = build(producer.build);
        EXPECT_EQ(failed.list, nullptr);
        EXPECT_EQ(retried.list, nullptr);
        EXPECT_NE(failed.err, "");
        EXPECT_EQ(retried.err, failed.err);
        // Each of the two failed builds read the user name again, which shows the second was
        // rebuilt, not served from a cache.
        EXPECT_EQ(fake_platform().user_calls, before.user_calls + 2);
    }
}

// Each leaf is asked once per process, however many sources take the processor entry and
// however many digests are scrambled: leaf 1 and the highest extended leaf, and the three brand
// string leaves where the processor has them.
TEST(Caching, ProcessorLeavesAskedOncePerProcess)
{
    const struct {
        const char* name;
        bool brand_string;
        int leaves;
    } cases[] = {{"no brand string", false, 2}, {"brand string", true, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load_office_desktop();
        if (c.brand_string) {
            // Raising the highest extended leaf to 0x80000008 makes the brand-string leaves
            // readable.
            fake_platform().cpuid[0x80000000U] = {0x80000008U, 0, 0, 0};
            for (std::uint32_t leaf = 0x80000002U; leaf <= 0x80000004U; ++leaf) {
                fake_platform().cpuid[leaf] = {leaf, 1, 2, 3};
            }
        }
        const ProgramRun host = run_program({"tarnquist"}, "1");
        EXPECT_EQ(fake_platform().cpuid_calls, c.leaves);
        // Later runs in the same process ask nothing more and print the same line.
        EXPECT_EQ(run_program({"tarnquist"}, "1").out, host.out);
        run_program({"tarnquist", "-m"});
        // The run with -m asks no leaf either.
        EXPECT_EQ(fake_platform().cpuid_calls, c.leaves);
    }
}

TEST(FilteredList, ChoosesOneAdapter)
{
    // The count, user entry and processor entry, followed by the one chosen adapter's entry.
    const std::string head = "03" + ALICE + CPU_0906EA;
    // The type is chosen first: Ethernet (6) when an Ethernet adapter with a full address survives
    // the keyword test, else wireless (71). The first surviving adapter of that type is then
    // listed. A description stops at its first character above 255, and characters from 128 to 255
    // stay, so a keyword after one of them is still found.
    struct Case {
        const char* name;
        std::vector<MachineAdapter> adapters;
        std::string expected;  // "" for no list
    } cases[] = {
        {"Ethernet listed after wireless is preferred",
         {{71, "a4:c3:f0:85:12:9b", L"Wi-Fi"}, {6, "00:1a:2b:3c:4d:5e", L"Ethernet"}}, head + "3C4D5E001A2B"},
        {"first of two Ethernet adapters",
         {{6, "00:1a:2b:3c:4d:5e", L"first"}, {6, "00:1a:2b:3c:4d:5f", L"second"}}, head + "3C4D5E001A2B"},
        {"keyword in any case excludes; wireless is then taken",
         {{6, "00:1a:2b:3c:4d:5e", L"Bluetooth Device (Personal Area Network)"},
          {6, "00:1a:2b:3c:4d:5f", L"TAP-Windows Adapter V9 for OpenVPN"},
          {6, "00:1a:2b:3c:4d:60", L"Remote NDIS based Internet Sharing Device"},
          {6, "00:1a:2b:3c:4d:61", L"USB RNDIS6 Adapter"},
          {6, "00:1a:2b:3c:4d:62", L"Juniper Networks Virtual Adapter"},
          {6, "00:1a:2b:3c:4d:63", L"Targus DynaDock Ethernet"},
          {6, "00:1a:2b:3c:4d:64", L"Teredo TUNNELING Pseudo-Interface"},
          {71, "a4:c3:f0:85:12:9b", L"Wi-Fi"}},
         head + "85129BA4C3F0"},
        {"excluded Ethernet does not make Ethernet the chosen type",
         {{71, "a4:c3:f0:85:12:9b", L"Wi-Fi"}, {6, "00:1a:2b:3c:4d:5e", L"vpn"}}, head + "85129BA4C3F0"},
        {"short Ethernet does not make Ethernet the chosen type",
         {{6, "00:1a:2b:3c:4d", L"short"}, {71, "a4:c3:f0:85:12:9b", L"Wi-Fi"}}, head + "85129BA4C3F0"},
        {"description starting above code 255 is empty, never excluded",
         {{6, "00:1a:2b:3c:4d:5e", L"\x0416 VPN"}}, head + "3C4D5E001A2B"},
        {"keyword after a character above 255 is not seen",
         {{6, "00:1a:2b:3c:4d:5e", L"Adapter \x2122 VPN"}}, head + "3C4D5E001A2B"},
        {"codes 128 to 255 are kept but not folded",
         {{6, "00:1a:2b:3c:4d:5e", L"\x00C9VPN"}, {71, "a4:c3:f0:85:12:9b", L"Wi-Fi"}}, head + "85129BA4C3F0"},
        {"every adapter excluded", {{6, "00:1a:2b:3c:4d:5e", L"vpn"}, {71, "a4:c3:f0:85:12:9b", L"bluetooth"}}, ""},
        {"no adapter of type 6 or 71", {{24, "00:00:00:00:00:00", L"lo"}, {23, "00:1a:2b:3c:4d:5e", L"ppp"}}, ""},
    };
    for (const auto& c : cases) {
        load(c.adapters);
        const Build result = build(build_filtered_adapter_list);
        // A null list becomes "" to match the cases that expect no list.
        EXPECT_EQ(result.list == nullptr ? "" : result.list, c.expected) << c.name;
        // When no list is built, the no-address message is the only thing written.
        EXPECT_EQ(result.err, c.expected.empty() ? NO_ADDRESS : "") << c.name;
    }
}

TEST(FilteredList, LongDescriptionsAreReadUpTo511Characters)
{
    // Each position puts a three-letter keyword inside a 700-character description.
    for (const std::size_t position : {0UL, 500UL, 508UL, 509UL, 600UL}) {
        std::wstring description(700, L'x');
        description.replace(position, 3, L"VPN");
        load({{6, "00:1a:2b:3c:4d:5e", L""}, {71, "a4:c3:f0:85:12:9b", L"Wi-Fi"}});
        fake_platform().adapters[0].description = description;
        // Offset 26 skips the count, the user entry and the processor entry.
        const std::string list = text_of(build_filtered_adapter_list());
        // The keyword fits in the first 511 characters only when it starts at 508 or before.
        EXPECT_EQ(list.substr(26), position <= 508 ? "85129BA4C3F0" : "3C4D5E001A2B") << "VPN at " << position;
    }
}

TEST(FilteredList, ChosenTypeAlreadyInTheListFailsEvenWithTheOtherType)
{
    // User "123456", processor 0: the Ethernet entry 343536000000 straddles them.
    load({{6, "00:00:00:34:35:36", L"eth"}, {71, "a4:c3:f0:85:12:9b", L"Wi-Fi"}}, "123456", 0);
    const Build result = build(build_filtered_adapter_list);
    // Ethernet is the chosen type and its entry is already in the list, so the build fails instead
    // of taking the wireless adapter.
    EXPECT_EQ(result.list, nullptr);
    EXPECT_EQ(result.err, NO_ADDRESS);
}

TEST(HostComposite, SerialEntry)
{
    const std::string head = "03" + ALICE + CPU_0906EA;
    // A serial gives its last twelve characters: "0025_38B5.71-z" has fourteen, so its first two
    // are dropped; a shorter serial is taken whole.
    struct Case {
        const char* name;
        const char* serial;
        std::string expected;
    } cases[] = {
        {"twenty characters give their last twelve", "ABCDEFGH123456789012", head + "123456789012"},
        {"seven characters are all taken", "S7CHARS", head + "S7CHARS"},
        {"trailing blanks are kept", "S4EWNX0N123456  ", head + "NX0N123456  "},
        {"anything is taken as it stands", "0025_38B5.71-z", head + "25_38B5.71-z"},
    };
    for (const auto& c : cases) {
        // With no adapters, the entry after the processor comes from the disk serial.
        load({});
        set_disk_serial(c.serial);
        const Build result = build(build_host_composite);
        EXPECT_EQ(text_of(result.list), c.expected) << c.name;
        EXPECT_EQ(result.err, "") << c.name;
        // The disk is opened once and closed once.
        EXPECT_EQ(fake_platform().disk_closes, 1) << c.name;
    }
}

TEST(HostComposite, NoSerialNumber)
{
    const char* const NO_SERIAL = "No serial number for the disk\n";
    // Builds a storage answer of size bytes: a zeroed 40-byte header with the offset in bytes 24
    // and 25, low byte first, 'A' everywhere else, and a final 0 byte when terminated. With size
    // 512 and offset 40 the terminator is at byte 511.
    auto answer_with_offset = [](std::uint32_t offset, std::size_t size, bool terminated) {
        std::vector<std::uint8_t> answer(size, 'A');
        std::memset(answer.data(), 0, 40);
        answer[24] = static_cast<std::uint8_t>(offset);
        answer[25] = static_cast<std::uint8_t>(offset >> 8);
        if (terminated) {
            answer.back() = 0;
        }
        return answer;
    };
    // closes is the number of times the disk is expected to be closed. With no first disk nothing
    // is opened, and the build fails without a message.
    struct Case {
        const char* name;
        void (*prepare)();
        std::vector<std::uint8_t> answer;
        const char* err;
        int closes;
    } cases[] = {
        {"no first disk", [] { fake_platform().disk_missing = true; }, {}, "", 0},
        {"query fails", [] { fake_platform().storage_fails = true; }, {}, NO_SERIAL, 1},
        {"offset 0", [] {}, answer_with_offset(0, 64, true), NO_SERIAL, 1},
        {"offset past the bytes returned", [] {}, answer_with_offset(100, 64, true), NO_SERIAL, 1},
        {"offset past the answer buffer", [] {}, answer_with_offset(600, 64, true), NO_SERIAL, 1},
        {"serial without a terminator", [] {}, answer_with_offset(40, 64, false), NO_SERIAL, 1},
        {"answer shorter than its header", [] {}, std::vector<std::uint8_t>(10, 0), NO_SERIAL, 1},
        {"terminated serial at the very end", [] {}, answer_with_offset(40, 512, true), "", 1},
    };
    for (const auto& c : cases) {
        load({});
        fake_platform().storage_answer = c.answer;
        c.prepare();
        const Build result = build(build_host_composite);
        // A list is expected only when no message is expected and a disk was opened.
        EXPECT_EQ(result.list == nullptr, std::strlen(c.err) != 0 || c.closes == 0) << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
        EXPECT_EQ(fake_platform().disk_closes, c.closes) << c.name;
    }
}

TEST(HostComposite, TwoUsersShareTheHostSourceText)
{
    std::string texts[2];
    const char* users[2] = {"alice", "bob"};
    for (int i = 0; i < 2; ++i) {
        load({}, users[i]);
        const IdentityRequest request{SOURCE_HOST, 0, IDREQ_BY_SOURCE};
        // Asks for the host source by its identifier instead of through a producer.
        texts[i] = query_identity_source(&request);
    }
    // Different users give the same text, so the user name does not enter the host source.
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_NE(texts[0], "");
}

}  // namespace
