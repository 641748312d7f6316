// The library's interface over fake machines: the same identifiers as the program, every status,
// the report, the caller's log sink, and verify and compare over the pinned identifiers.
#include "tarnquist/tarnquist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fake_platform.h"
#include "format/verdict.h"
#include "golden_lines.h"
#include "machines.h"
#include "program_run.h"

namespace {

struct Machine {
    const char* name;
    void (*load)();
};

const Machine MACHINES[] = {
    {"office desktop", load_office_desktop},
    {"laptop", load_laptop},
    {"wireless only", load_wireless_only},
    {"no adapters", load_no_adapters},
};

const char* const FAILURE_LINE = "ComputerID: Cannot get ComputerID\n";

// The identifier that the program prints for the loaded machine in mode, without prefix and line
// end, or "" for the failure line.
std::string program_identifier(void (*load)(), int mode)
{
    load();
    const ProgramRun run = run_program(mode == TARNQUIST_ADAPTER ? std::vector<std::string>{"tarnquist", "-m"}
                                                                 : std::vector<std::string>{"tarnquist"});
    if (run.out == FAILURE_LINE) {
        return "";
    }
    const std::string prefix = "ComputerID: ";
    EXPECT_EQ(run.out.compare(0, prefix.size(), prefix), 0) << run.out;
    EXPECT_EQ(run.out.back(), '\n');
    return run.out.substr(prefix.size(), run.out.size() - prefix.size() - 1);
}

struct Call {
    int status;
    std::string text;
    std::size_t size;
    tarnquist_report report;
};

Call compute(int mode, std::size_t capacity = TARNQUIST_ID_SIZE)
{
    Call call{};
    std::vector<char> buffer(capacity + 1, 'X');
    call.size = capacity;
    call.report.size = sizeof call.report;
    call.status = tarnquist_computer_id(mode, capacity > 0 ? buffer.data() : nullptr, &call.size, &call.report);
    // The byte past the capacity is never written.
    EXPECT_EQ(buffer[capacity], 'X');
    if (capacity > 0) {
        call.text.assign(buffer.data(), strnlen(buffer.data(), capacity));
    }
    return call;
}

TEST(LibraryComputerId, SameIdentifiersAsTheProgram)
{
    for (const Machine& machine : MACHINES) {
        for (const int mode : {TARNQUIST_HOST, TARNQUIST_ADAPTER}) {
            SCOPED_TRACE(std::string(machine.name) + (mode == TARNQUIST_HOST ? ", host mode" : ", adapter mode"));
            const std::string expected = program_identifier(machine.load, mode);
            machine.load();
            const Call call = compute(mode);
            EXPECT_EQ(call.text, expected);
            if (expected.empty()) {
                EXPECT_EQ(call.status, TARNQUIST_E_UNAVAILABLE);
            } else {
                EXPECT_EQ(call.size, expected.size());
                const bool random = expected.compare(40, 4, "MDBj") == 0;
                EXPECT_EQ(call.status, random ? TARNQUIST_RANDOM : TARNQUIST_OK);
            }
        }
    }
}

TEST(LibraryComputerId, ReportSaysWhereEachPartCameFrom)
{
    struct Case {
        const char* name;
        void (*load)();
        int mode;
        int first_part;
        int second_part;
        unsigned flags;
        bool host_read;
    };
    const Case cases[] = {
        {"laptop, host", load_laptop, TARNQUIST_HOST, TARNQUIST_PART_ADAPTERS, TARNQUIST_PART_HOST, 4, true},
        {"laptop, adapter", load_laptop, TARNQUIST_ADAPTER, TARNQUIST_PART_ADAPTERS, TARNQUIST_PART_FILTERED, 2, false},
        {"no adapters, host", load_no_adapters, TARNQUIST_HOST, TARNQUIST_PART_RANDOM, TARNQUIST_PART_HOST, 12, true},
        {"no adapters, adapter", load_no_adapters, TARNQUIST_ADAPTER, TARNQUIST_PART_NONE, TARNQUIST_PART_NONE, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.load();
        const Call call = compute(c.mode);
        EXPECT_EQ(call.report.first_part, c.first_part);
        EXPECT_EQ(call.report.second_part, c.second_part);
        EXPECT_EQ(call.report.flags, c.flags);
        EXPECT_EQ(call.report.adapters.read, 1);
        EXPECT_EQ(call.report.host.read, c.host_read ? 1 : 0);
        // Without a sink nobody sees the filtered source in host mode, so it is not read.
        EXPECT_EQ(call.report.filtered.read, c.mode == TARNQUIST_ADAPTER && c.first_part != TARNQUIST_PART_NONE ? 1 : 0);
    }
}

TEST(LibraryComputerId, FailedSourceNamedWithItsDiagnosticAndSystemError)
{
    // The system refuses the adapter query with error 5 on every call: no first part in adapter
    // mode, and both adapter sources report the query's error.
    load_office_desktop();
    fake_platform().query_results.assign(8, 5);
    Call call = compute(TARNQUIST_ADAPTER);
    EXPECT_EQ(call.status, TARNQUIST_E_UNAVAILABLE);
    EXPECT_EQ(call.text, "");
    EXPECT_EQ(call.size, 0U);
    EXPECT_EQ(call.report.adapters.read, 1);
    EXPECT_EQ(call.report.adapters.available, 0);
    EXPECT_EQ(call.report.adapters.diagnostic, 2018);
    EXPECT_EQ(call.report.adapters.system_error, 5UL);
    EXPECT_EQ(call.report.filtered.read, 0);

    // A disk without a serial number: host mode has no second part.
    load_office_desktop();
    set_disk_serial(nullptr);
    call = compute(TARNQUIST_HOST);
    EXPECT_EQ(call.status, TARNQUIST_E_UNAVAILABLE);
    EXPECT_EQ(call.report.adapters.available, 1);
    EXPECT_EQ(call.report.adapters.diagnostic, 0);
    EXPECT_EQ(call.report.host.read, 1);
    EXPECT_EQ(call.report.host.available, 0);
    EXPECT_EQ(call.report.host.diagnostic, 2019);
    EXPECT_EQ(call.report.second_part, TARNQUIST_PART_NONE);

    // The disks could not be read at all (too many open files): a failure with its number, not
    // a machine without a disk.
    load_office_desktop();
    fake_platform().disk_missing = true;
    fake_platform().disk_error = 24;
    call = compute(TARNQUIST_HOST);
    EXPECT_EQ(call.status, TARNQUIST_E_UNAVAILABLE);
    EXPECT_EQ(call.report.host.diagnostic, 2018);
    EXPECT_EQ(call.report.host.system_error, 24UL);
}

TEST(LibraryComputerId, NetworkStackFailureIsASystemError)
{
    load_office_desktop();
    fake_platform().socket_start_error = 10091;
    const Call call = compute(TARNQUIST_HOST);
    EXPECT_EQ(call.status, TARNQUIST_E_SYSTEM);
    EXPECT_EQ(call.text, "");
    EXPECT_EQ(call.report.network_error, 10091UL);
    EXPECT_EQ(call.report.adapters.read, 0);
    // The failed start was undone once, and nothing was left started.
    EXPECT_EQ(fake_platform().socket_starts, 1);
    EXPECT_EQ(fake_platform().socket_stops, 1);
}

TEST(LibraryComputerId, BufferSizes)
{
    load_office_desktop();
    const std::string expected = program_identifier(load_office_desktop, TARNQUIST_HOST);
    ASSERT_EQ(expected.size(), 49U);

    struct Case {
        std::size_t capacity;
        int status;
        std::size_t size_after;
        std::string text;
    };
    const Case cases[] = {
        {50, TARNQUIST_OK, 49, expected},          // exactly long enough: the text and its terminator
        {49, TARNQUIST_E_BUFFER, 50, ""},          // one byte short
        {1, TARNQUIST_E_BUFFER, 50, ""},           // room for the terminator alone
        {0, TARNQUIST_E_BUFFER, 50, ""},           // a size query with no buffer at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        load_office_desktop();
        const Call call = compute(TARNQUIST_HOST, c.capacity);
        EXPECT_EQ(call.status, c.status);
        EXPECT_EQ(call.size, c.size_after);
        EXPECT_EQ(call.text, c.text);
        // The computation ran whole, and the network stack was stopped, whatever the buffer.
        EXPECT_EQ(fake_platform().socket_starts, fake_platform().socket_stops);
    }
}

void ignore_line(void*, int, const char*) {}

TEST(LibraryComputerId, InvalidArgumentsLeaveNoSizeAndTheEmptyText)
{
    tarnquist_report small{};
    small.size = sizeof small - 1;
    struct Case {
        const char* name;
        int mode;
        bool with_buffer;
        std::size_t capacity;
        tarnquist_report* report;
    };
    const Case cases[] = {
        {"unknown mode", 7, true, TARNQUIST_ID_SIZE, nullptr},
        {"report too small", TARNQUIST_HOST, true, TARNQUIST_ID_SIZE, &small},
        {"null buffer with a capacity", TARNQUIST_HOST, false, TARNQUIST_ID_SIZE, nullptr},
        {"unknown mode, one-byte buffer", 7, true, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load_office_desktop();
        char buffer[TARNQUIST_ID_SIZE + 1];
        std::memset(buffer, 'X', sizeof buffer);
        std::size_t size = c.capacity;
        EXPECT_EQ(tarnquist_computer_id(c.mode, c.with_buffer ? buffer : nullptr, &size, c.report), TARNQUIST_E_ARGUMENT);
        EXPECT_EQ(size, 0U);
        EXPECT_EQ(buffer[0], c.with_buffer ? '\0' : 'X');
        EXPECT_EQ(buffer[1], 'X');
        // None of them touched the machine.
        EXPECT_EQ(fake_platform().socket_starts, 0);
    }
    char buffer[4] = "abc";
    EXPECT_EQ(tarnquist_computer_id(TARNQUIST_HOST, buffer, nullptr, nullptr), TARNQUIST_E_ARGUMENT);
    EXPECT_STREQ(buffer, "abc");

    EXPECT_EQ(tarnquist_set_log(ignore_line, nullptr, 4), TARNQUIST_E_ARGUMENT);
    EXPECT_EQ(tarnquist_set_log(ignore_line, nullptr, -1), TARNQUIST_E_ARGUMENT);
    // Removing the sink needs no level.
    EXPECT_EQ(tarnquist_set_log(nullptr, nullptr, 4), TARNQUIST_OK);
    EXPECT_EQ(tarnquist_set_log(nullptr, nullptr, -1), TARNQUIST_OK);
}

TEST(LibraryComputerId, ReadsTheMachineAfreshEachCall)
{
    load_office_desktop();
    const Call before = compute(TARNQUIST_ADAPTER);
    fake_platform().adapters[0].address[5] ^= 0x01;
    const Call after = compute(TARNQUIST_ADAPTER);
    // Each call began a reading of its own, so the platform layer kept nothing between them.
    EXPECT_EQ(fake_platform().readings_begun, 2);
    EXPECT_EQ(before.status, TARNQUIST_OK);
    EXPECT_EQ(after.status, TARNQUIST_OK);
    EXPECT_NE(before.text, after.text);
}

// The lines the caller's sink received.
struct LogCapture {
    std::vector<std::pair<int, std::string>> lines;
};

void capture_line(void* context, int code, const char* line)
{
    static_cast<LogCapture*>(context)->lines.emplace_back(code, line);
}

TEST(LibraryLog, SinkGetsWhatTheProgramWouldPrintAndNothingReachesTheStreams)
{
    for (const char* level : {"1", "3"}) {
        SCOPED_TRACE(level);
        load_laptop();
        set_disk_serial(nullptr);
        const ProgramRun run = run_program({"tarnquist"}, level);

        LogCapture capture;
        ASSERT_EQ(tarnquist_set_log(capture_line, &capture, level[0] - '0'), TARNQUIST_OK);
        load_laptop();
        set_disk_serial(nullptr);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        compute(TARNQUIST_HOST);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(tarnquist_set_log(nullptr, nullptr, 0), TARNQUIST_OK);

        std::string joined;
        for (const auto& [code, line] : capture.lines) {
            joined += line + "\n";
        }
        EXPECT_EQ(joined, run.err);
        EXPECT_FALSE(capture.lines.empty());
    }

    // Without a sink the library is silent, whatever the environment asks of the program.
    setenv("TARNQUIST_VERBOSE", "3", 1);
    load_laptop();
    set_disk_serial(nullptr);
    testing::internal::CaptureStderr();
    compute(TARNQUIST_HOST);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    unsetenv("TARNQUIST_VERBOSE");
}

TEST(LibraryVerify, PinnedIdentifiersAndAlteredCopies)
{
    const std::vector<std::string> identifiers = pinned_identifiers();
    ASSERT_GE(identifiers.size(), 7U);
    for (const std::string& identifier : identifiers) {
        SCOPED_TRACE(identifier);
        const std::string flags_field = identifier.substr(40, 4);
        const unsigned expected_flags = flags_field == "MDAy" ? 2U : flags_field == "MDA0" ? 4U : 12U;
        const int expected_status = expected_flags == 12U ? TARNQUIST_RANDOM : TARNQUIST_OK;
        for (const std::string& text : {identifier, "ComputerID: " + identifier + "\n"}) {
            unsigned flags = 99;
            EXPECT_EQ(tarnquist_verify(text.c_str(), &flags), expected_status);
            EXPECT_EQ(flags, expected_flags);
        }

        std::string altered = identifier;
        altered[0] = altered[0] == 'A' ? 'B' : 'A';
        // A digest character changed: the shape holds, the check field does not (the random
        // group's digits would no longer be digits, which is a shape fault).
        unsigned flags = 99;
        const int status = tarnquist_verify(altered.c_str(), &flags);
        EXPECT_EQ(status, expected_flags == 12U ? TARNQUIST_E_MALFORMED : TARNQUIST_E_CHECK);
        EXPECT_EQ(flags, 0U);
        EXPECT_EQ(tarnquist_verify(identifier.substr(0, 48).c_str(), nullptr), TARNQUIST_E_MALFORMED);
        EXPECT_EQ(tarnquist_verify((identifier + "A").c_str(), nullptr), TARNQUIST_E_MALFORMED);
    }
    EXPECT_EQ(tarnquist_verify("ComputerID: Cannot get ComputerID\n", nullptr), TARNQUIST_E_UNAVAILABLE);
    EXPECT_EQ(tarnquist_verify("", nullptr), TARNQUIST_E_MALFORMED);
    EXPECT_EQ(tarnquist_verify(nullptr, nullptr), TARNQUIST_E_ARGUMENT);
}

TEST(LibraryVerify, CheckFieldCatchesEverySingleChangeAndDeletionButNoSwap)
{
    for (const std::string& identifier : pinned_identifiers()) {
        SCOPED_TRACE(identifier);
        const int valid = tarnquist_verify(identifier.c_str(), nullptr);
        ASSERT_GE(valid, 0);
        int passed = 0;
        for (std::size_t i = 0; i < identifier.size(); ++i) {
            for (int byte = 1; byte < 256; ++byte) {
                std::string changed = identifier;
                changed[i] = static_cast<char>(byte);
                if (changed != identifier && tarnquist_verify(changed.c_str(), nullptr) >= 0) {
                    ADD_FAILURE() << "character " << i << " as byte " << byte << " passes";
                    ++passed;
                }
            }
            std::string shorter = identifier;
            shorter.erase(i, 1);
            EXPECT_EQ(tarnquist_verify(shorter.c_str(), nullptr), TARNQUIST_E_MALFORMED) << "without character " << i;
        }
        EXPECT_EQ(passed, 0);

        // Two adjacent characters of a part swapped, and the two parts swapped, keep the byte sum:
        // verify accepts them, and only compare against the real identifier tells.
        std::string swapped = identifier;
        std::size_t at = 0;
        while (swapped[at] == swapped[at + 1]) {
            ++at;
        }
        ASSERT_LT(at + 1, 4U);
        std::swap(swapped[at], swapped[at + 1]);
        const std::string parts_swapped = identifier.substr(20, 19) + "-" + identifier.substr(0, 19) + identifier.substr(39);
        unsigned matched = 99;
        EXPECT_EQ(tarnquist_verify(swapped.c_str(), nullptr), valid);
        EXPECT_EQ(tarnquist_compare(identifier.c_str(), swapped.c_str(), &matched), TARNQUIST_OK);
        EXPECT_EQ(matched & TARNQUIST_MATCH_FIRST, 0U);
        // (In adapter mode with one adapter both parts are that adapter's digest.)
        if (valid == TARNQUIST_OK && parts_swapped != identifier) {
            EXPECT_EQ(tarnquist_verify(parts_swapped.c_str(), nullptr), TARNQUIST_OK);
            EXPECT_EQ(tarnquist_compare(identifier.c_str(), parts_swapped.c_str(), &matched), TARNQUIST_OK);
            EXPECT_EQ(matched, 0U);
        }
    }

    // The exception: a byte sum of 4096 or more (here 0x11aa, the check field "11a" in Base64)
    // keeps only its top three hexadecimal digits, so a change by less than 16 within them passes.
    const std::string high_sum = "zzzz-zzzz-zzzz-zzzz-zzzz-zzzz-zzzz-zzzz-MDA0-MTFh";
    EXPECT_EQ(tarnquist_verify(high_sum.c_str(), nullptr), TARNQUIST_OK);
    EXPECT_EQ(tarnquist_verify(("y" + high_sum.substr(1)).c_str(), nullptr), TARNQUIST_OK);
    EXPECT_EQ(tarnquist_verify(("k" + high_sum.substr(1)).c_str(), nullptr), TARNQUIST_E_CHECK);
}

TEST(LibraryVerify, BlanksAroundTheIdentifierAreSkippedHoweverMany)
{
    const std::string identifier = pinned_identifiers().front();
    const std::string far = std::string(3 * CHECK_INPUT_SIZE, ' ');
    const std::string lines = std::string(CHECK_INPUT_SIZE, '\n');
    struct Case {
        const char* name;
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"blanks before", far + identifier, true},
        {"blanks after", identifier + far + lines, true},
        {"the whole line among blanks", lines + "ComputerID: " + identifier + "\r\n" + far, true},
        // What lies between the blanks is still read up to CHECK_INPUT_SIZE bytes only.
        {"text beyond the limit", identifier + std::string(CHECK_INPUT_SIZE, ' ') + "x", false},
        {"blanks inside", identifier.substr(0, 20) + far + identifier.substr(20), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tarnquist_verify(c.text.c_str(), nullptr), c.valid ? TARNQUIST_OK : TARNQUIST_E_MALFORMED);
        unsigned matched = 0;
        EXPECT_EQ(tarnquist_compare(c.text.c_str(), identifier.c_str(), &matched), c.valid ? TARNQUIST_OK : TARNQUIST_E_MALFORMED);
    }
}

TEST(LibraryCompare, PartsOfTheSameMachine)
{
    // Identifiers of the fake machines, as the program prints them (pinned by the golden tests).
    load_laptop();
    const std::string laptop_host = program_identifier(load_laptop, TARNQUIST_HOST);
    const std::string laptop_adapter = program_identifier(load_laptop, TARNQUIST_ADAPTER);
    const std::string desktop_host = program_identifier(load_office_desktop, TARNQUIST_HOST);
    const std::string random_host = program_identifier(load_no_adapters, TARNQUIST_HOST);

    // The laptop after its network cards changed: another first part, the same disk.
    load_laptop();
    fake_platform().adapters[1].address[5] ^= 0x40;
    const std::string laptop_new_cards = compute(TARNQUIST_HOST).text;
    // The laptop after its disk changed: the same cards, another disk.
    load_laptop();
    set_disk_serial("S4EWNX0N999999  ");
    const std::string laptop_new_disk = compute(TARNQUIST_HOST).text;
    ASSERT_NE(laptop_new_cards, laptop_host);
    ASSERT_NE(laptop_new_disk, laptop_host);

    struct Case {
        const char* name;
        std::string a;
        std::string b;
        unsigned matched;
    };
    const Case cases[] = {
        {"itself", laptop_host, laptop_host, TARNQUIST_MATCH_FIRST | TARNQUIST_MATCH_SECOND},
        {"whole line and bare", "ComputerID: " + laptop_host + "\n", laptop_host,
         TARNQUIST_MATCH_FIRST | TARNQUIST_MATCH_SECOND},
        {"new network cards", laptop_host, laptop_new_cards, TARNQUIST_MATCH_SECOND},
        {"new disk", laptop_host, laptop_new_disk, TARNQUIST_MATCH_FIRST},
        {"other machine", laptop_host, desktop_host, 0},
        // Adapter mode's second part is an adapter's digest, never comparable with a disk's.
        {"host and adapter mode", laptop_host, laptop_adapter, TARNQUIST_MATCH_FIRST},
        // A random group matches nothing, not even itself.
        {"random group", random_host, random_host, TARNQUIST_MATCH_SECOND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned matched = 99;
        EXPECT_EQ(tarnquist_compare(c.a.c_str(), c.b.c_str(), &matched), TARNQUIST_OK);
        EXPECT_EQ(matched, c.matched);
        EXPECT_EQ(tarnquist_compare(c.b.c_str(), c.a.c_str(), &matched), TARNQUIST_OK);
        EXPECT_EQ(matched, c.matched);
    }

    unsigned matched = 99;
    std::string altered = laptop_host;
    altered[46] = altered[46] == 'A' ? 'B' : 'A';
    EXPECT_EQ(tarnquist_compare(laptop_host.c_str(), altered.c_str(), &matched), TARNQUIST_E_CHECK);
    EXPECT_EQ(matched, 0U);
    EXPECT_EQ(tarnquist_compare("nonsense", laptop_host.c_str(), &matched), TARNQUIST_E_MALFORMED);
    // Without a place for the answer nothing is compared, whatever the identifiers hold.
    EXPECT_EQ(tarnquist_compare(laptop_host.c_str(), laptop_host.c_str(), nullptr), TARNQUIST_E_ARGUMENT);
    EXPECT_EQ(tarnquist_compare("nonsense", altered.c_str(), nullptr), TARNQUIST_E_ARGUMENT);
}

TEST(LibraryTexts, EveryStatusHasItsOwnSentenceAndTheVersionIsTheHeaders)
{
    const int statuses[] = {TARNQUIST_OK,         TARNQUIST_RANDOM,     TARNQUIST_E_UNAVAILABLE,
                            TARNQUIST_E_BUFFER,   TARNQUIST_E_SYSTEM,   TARNQUIST_E_ARGUMENT,
                            TARNQUIST_E_MALFORMED, TARNQUIST_E_CHECK,    TARNQUIST_E_RECURSIVE};
    const std::string unknown = tarnquist_status_text(12345);
    std::vector<std::string> seen;
    for (const int status : statuses) {
        const std::string text = tarnquist_status_text(status);
        EXPECT_NE(text, unknown) << status;
        for (const std::string& other : seen) {
            EXPECT_NE(text, other) << status;
        }
        seen.push_back(text);
    }
    EXPECT_STREQ(tarnquist_version(), TARNQUIST_VERSION);
}

}  // namespace
