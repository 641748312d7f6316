// The whole program over fake machines: golden identifiers, the command line, and every
// fallback and failure of the identifier's assembly, byte-exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "diag/diagnostic.h"
#include "driver/driver.h"
#include "fake_platform.h"
#include "host_processor.h"
#include "machines.h"
#include "program_run.h"
#include "scramble/cfb8.h"

namespace {

const char* const BANNER = "\nVELDORN get Computer ID (v2.0r2)\n\nUsage: tarnquist\n\n";
const char* const FAILURE_LINE = "ComputerID: Cannot get ComputerID\n";

// Pinned from tests/reference/identifier.py, an independent model of the format. A change of
// any constant, format, the cipher or the encoder must show up here.
struct GoldenCase {
    const char* machine;
    void (*load)();
    const char* host_line;
    const char* adapter_line;
};

const GoldenCase GOLDEN[] = {
    {"office desktop", load_office_desktop, "ComputerID: Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNm\n",
     "ComputerID: Y5TT-Lvnk-pMQU-Zfnt-Y5TT-Lvnk-pMQU-Zfnt-MDAy-ZTVm\n"},
    {"laptop", load_laptop, "ComputerID: FgY7-ctAC-K+37-O9nU-YDo+-V91G-QUCR-Gta8-MDA0-YmZh\n",
     "ComputerID: FgY7-ctAC-K+37-O9nU-YW1p-r+aQ-LWAe-v/3O-MDAy-Yzg2\n"},
    {"wireless only", load_wireless_only, "ComputerID: E9FB-3RJx-jcXj-9m50-YD16-0EBU-sDAa-R+dj-MDA0-YzA1\n",
     "ComputerID: E9FB-3RJx-jcXj-9m50-E9FB-3RJx-jcXj-9m50-MDAy-Yzgx\n"},
    {"no adapters", load_no_adapters, "ComputerID: 0412-0007-9998-1230-YDpP-m/iM-QDcL-teA/-MDBj-YjE4\n",
     FAILURE_LINE},
};

TEST(GoldenIdentifier, EachModeOfEachMachine)
{
    for (const GoldenCase& golden : GOLDEN) {
        SCOPED_TRACE(golden.machine);
        golden.load();
        const ProgramRun host = run_program({"tarnquist"});
        EXPECT_EQ(host.out, golden.host_line);
        EXPECT_EQ(host.status, 0);
        EXPECT_EQ(host.err, "");

        golden.load();
        const ProgramRun adapter = run_program({"tarnquist", "--mac"});
        EXPECT_EQ(adapter.out, golden.adapter_line);
        EXPECT_EQ(adapter.status, 0);
        EXPECT_EQ(adapter.err, "");
    }
}

// The same lines where the processor has the AES instructions and the scrambler runs on them.
TEST(GoldenIdentifier, SameLinesOnTheAesInstructions)
{
    if (!host_runs_hardware_cipher()) {
        GTEST_SKIP() << NO_HARDWARE_CIPHER;
    }
    for (const GoldenCase& golden : GOLDEN) {
        SCOPED_TRACE(golden.machine);
        for (const bool adapter_mode : {false, true}) {
            golden.load();
            fake_platform().cpuid[1][2] = HARDWARE_CIPHER_FEATURES;
            const ProgramRun run =
                adapter_mode ? run_program({"tarnquist", "--mac"}) : run_program({"tarnquist"});
            EXPECT_EQ(run.out, adapter_mode ? golden.adapter_line : golden.host_line);
            EXPECT_TRUE(scrambler_uses_hardware());
        }
    }
    reset_fake_platform();
}

TEST(GoldenIdentifier, SameMachineSameLineEveryRun)
{
    load_laptop();
    const std::string first = run_program({"tarnquist", "-m"}).out;
    for (int run = 0; run < 3; ++run) {
        load_laptop();
        EXPECT_EQ(run_program({"tarnquist", "-m"}).out, first);
    }
}

// The command line: which mode each argument vector selects, or the banner it prints.
struct CommandCase {
    std::vector<std::string> args;
    const char* out;  // the laptop's host or adapter line, or "" for the banner cases
    const char* err;
};

TEST(CommandLine, ModesOptionsAndBanner)
{
    const char* host = GOLDEN[1].host_line;
    const char* adapter = GOLDEN[1].adapter_line;
    const CommandCase cases[] = {
        {{"tarnquist"}, host, ""},
        {{"tarnquist", "--mac"}, adapter, ""},
        {{"tarnquist", "--disk"}, host, ""},
        {{"tarnquist", "--mac", "--disk"}, host, ""},
        {{"tarnquist", "--disk", "--mac"}, adapter, ""},
        {{"tarnquist", "--mac", "-s"}, host, ""},
        {{"tarnquist", "-s", "--mac"}, host, ""},
        {{"tarnquist", "-m", "--disk"}, adapter, ""},
        {{"tarnquist", "-ms"}, host, ""},
        {{"tarnquist", "-sm"}, adapter, ""},
        {{"tarnquist", "-m", "-s", "-m"}, adapter, ""},
        {{"tarnquist", "--verbose"}, host, ""},
        {{"tarnquist", "--verbose", "-m"}, adapter, ""},
        {{"tarnquist", "--", "-m"}, adapter, ""},
        {{"tarnquist", "file", "-m"}, host, ""},
        {{"tarnquist", "-", "-m"}, host, ""},
        {{"tarnquist", "-x"}, "", "tarnquist: illegal option -- x\n"},
        {{"tarnquist", "-m", "-x"}, "", "tarnquist: illegal option -- x\n"},
        {{"./bin/tq", "-:"}, "", "./bin/tq: illegal option -- :\n"},
        {{"tarnquist", "-h"}, "", "tarnquist: option requires an argument -- h\n"},
        {{"tarnquist", "-mp"}, "", "tarnquist: option requires an argument -- p\n"},
        {{"tarnquist", "-h", "value"}, "", ""},
        {{"tarnquist", "-hvalue", "-m"}, "", ""},
        {{"tarnquist", "-e"}, "", ""},
        {{"tarnquist", "-V"}, "", ""},
        {{"tarnquist", "-?"}, "", ""},
        {{"tarnquist", "--mac", "-V"}, "", ""},
    };
    for (const CommandCase& c : cases) {
        std::string joined;
        for (const std::string& argument : c.args) {
            joined += argument + " ";
        }
        SCOPED_TRACE(joined);
        load_laptop();
        const ProgramRun run = run_program(c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.out);
        const bool banner = std::strlen(c.out) == 0;
        EXPECT_EQ(run.err, std::string(c.err) + (banner ? BANNER : ""));
        // The banner ends the run before anything of the machine is touched.
        EXPECT_EQ(fake_platform().socket_starts, banner ? 0 : 1);
        EXPECT_EQ(fake_platform().socket_stops, banner ? 0 : 1);
    }
}

TEST(CommandLine, ProgramNameAsPassedInMessages)
{
    load_laptop();
    const ProgramRun run = run_program({"C:\\Tools\\tarnquist.exe", "-q"});
    EXPECT_EQ(run.err, std::string("C:\\Tools\\tarnquist.exe: illegal option -- q\n") + BANNER);
}

TEST(CommandLine, EmptyArgumentVector)
{
    load_laptop();
    const ProgramRun run = run_program({});
    EXPECT_EQ(run.out, GOLDEN[1].host_line);
}

// Host mode without an adapter digest: a random group takes the first place.
TEST(Fallback, RandomGroupWhenNoAdapterDigest)
{
    struct Case {
        bool generator_fails;
        std::vector<std::uint32_t> values;
        const char* group;
    } cases[] = {
        {false, {412, 7, 9998 + 9999, 1230}, "0412-0007-9998-1230"},
        {false, {9999, 19998, 0xFFFFFFFF, 9998}, "0000-0000-6834-9998"},
        {true, {1, 2, 3, 4}, "0000-0000-0000-0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        load_no_adapters();
        fake_platform().random_fails = c.generator_fails;
        fake_platform().random_values = c.values;
        const ProgramRun run = run_program({"tarnquist"});
        ASSERT_EQ(run.out.rfind(std::string("ComputerID: ") + c.group + "-", 0), 0U) << run.out;
        EXPECT_NE(run.out.find("-MDBj-"), std::string::npos) << run.out;
        EXPECT_EQ(fake_platform().random_draws, 4);
        EXPECT_EQ(run.status, 0);
    }
}

TEST(Fallback, AdapterModeWithoutAdapterDigestRequestsNothingElse)
{
    load_no_adapters();
    const ProgramRun run = run_program({"tarnquist", "-m"});
    EXPECT_EQ(run.out, FAILURE_LINE);
    EXPECT_EQ(run.status, 0);
    // Only the adapter list was built: one query, no filtered list, no disk.
    EXPECT_EQ(fake_platform().adapter_queries, 1);
    EXPECT_EQ(fake_platform().disk_opens, 0);
    EXPECT_EQ(fake_platform().random_draws, 0);
}

TEST(Fallback, AdapterModeWithoutFilteredDigestUsesTheHost)
{
    // The only adapter is a VPN: the adapter list takes it, the filtered list does not.
    load_machine("alice", 0x000906EA, {{6, "00:1a:2b:3c:4d:5e", L"Contoso VPN Adapter"}}, "WD-WCC4N1234567");
    const ProgramRun run = run_program({"tarnquist", "-m"});
    // Same first part and host digest as the office desktop, which has the same address and disk.
    EXPECT_EQ(run.out, "ComputerID: Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNm\n");
}

TEST(Fallback, MissingHostDigestGivesTheFailureLine)
{
    struct Case {
        const char* name;
        void (*break_disk)();
        bool reports_2019;
    } cases[] = {
        {"no disk", [] { fake_platform().disk_missing = true; }, false},
        {"query fails", [] { fake_platform().storage_fails = true; }, true},
        {"no serial", [] { set_disk_serial(nullptr); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load_office_desktop();
        c.break_disk();
        const ProgramRun run = run_program({"tarnquist"}, "1");
        EXPECT_EQ(run.out, FAILURE_LINE);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.reports_2019 ? "No serial number for the disk\n" : "");
    }
}

TEST(Failure, NetworkStackThatDoesNotStart)
{
    for (const char* level : {static_cast<const char*>(nullptr), "1"}) {
        load_office_desktop();
        fake_platform().socket_start_error = 10091;
        const ProgramRun run = run_program({"tarnquist"}, level);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, level == nullptr ? "" : "Cannot start the network stack\n");
        EXPECT_EQ(fake_platform().socket_stops, 1);  // cleaned up after the failed start
        EXPECT_EQ(fake_platform().adapter_queries, 0);
    }
}

TEST(Failure, DiagnosticsOfSourcesDoNotChangeTheLine)
{
    load_no_adapters();
    const ProgramRun quiet = run_program({"tarnquist", "-m"});
    load_no_adapters();
    const ProgramRun verbose = run_program({"tarnquist", "-m"}, "1");
    EXPECT_EQ(quiet.out, verbose.out);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(verbose.err,
              "Query of the network adapters failed with error 232\n"
              "\tError: the system reports no network adapter at all.\n"
              "No usable network adapter address.\n");
}

// Each leaf is asked once per process, however many sources take the processor entry and
// however many digests are scrambled: leaf 1 and the highest extended leaf, and the three brand
// string leaves where the processor has them.
TEST(Processor, LeavesAskedOncePerProcess)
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
        EXPECT_EQ(fake_platform().cpuid_calls, c.leaves);
    }
}

std::vector<int> recorded_codes;

void recording_sink(int code, const char* /*format*/, va_list /*arguments*/)
{
    recorded_codes.push_back(code);
}

// In host mode the filtered source's digest never reaches the line, so it is built only where
// its reports can be seen: from level 1 on with the default writer (the trace tests pin those
// lines), and at any level with a sink of the caller's. The line is the same either way.
TEST(HostMode, FilteredSourceBuiltOnlyWhereItsReportsShow)
{
    const struct {
        const char* name;
        void (*load)();
    } machines[] = {{"laptop", load_laptop}, {"no adapters", load_no_adapters}};
    for (const auto& machine : machines) {
        SCOPED_TRACE(machine.name);
        // Each adapter source queries the adapters once.
        machine.load();
        const ProgramRun quiet = run_program({"tarnquist"});
        EXPECT_EQ(fake_platform().adapter_queries, 1) << "the filtered source was built at level 0";
        EXPECT_EQ(quiet.err, "");
        for (const char* level : {"0", "1", "2", "3"}) {
            SCOPED_TRACE(level);
            machine.load();
            const ProgramRun run = run_program({"tarnquist"}, level);
            EXPECT_EQ(run.out, quiet.out);
            EXPECT_EQ(fake_platform().adapter_queries, level[0] == '0' ? 1 : 2);
        }

        // A sink of the caller's sees every report at level 0: as many as level 1 prints.
        machine.load();
        const ProgramRun level_one = run_program({"tarnquist"}, "1");
        const auto printed = static_cast<std::size_t>(std::count(level_one.err.begin(), level_one.err.end(), '\n'));
        machine.load();
        recorded_codes.clear();
        const DiagnosticSink saved = diagnostic_sink;
        diagnostic_sink = recording_sink;
        const ProgramRun recorded = run_program({"tarnquist"});
        diagnostic_sink = saved;
        EXPECT_EQ(recorded.out, quiet.out);
        EXPECT_EQ(recorded.err, "");
        EXPECT_EQ(fake_platform().adapter_queries, 2);
        EXPECT_EQ(recorded_codes.size(), printed);
    }
}

TEST(CheckField, SumAndEncoding)
{
    struct Case {
        const char* joined;
        std::uint32_t sum;
        const char* field;
    } cases[] = {
        {"", 0x0, "MDAw\n"},
        {"A", 0x41, "MDQx\n"},
        {"\x80", 0xF80, "Zjgw\n"},   // bytes of 0x80 and above add 0xF00 plus their value
        {"\xFF\xFF", 0x1FFE, "MWZm\n"},  // four digits: only the first three are encoded
    };
    for (const Case& c : cases) {
        EXPECT_EQ(computer_id_check_sum(c.joined), c.sum) << c.joined;
        char hex[HEX_TEXT_SIZE];
        char field[FIELD_SIZE];
        EXPECT_EQ(encode_hex_field(c.sum, hex, field), 5U);
        EXPECT_STREQ(field, c.field);
    }
    char hex[HEX_TEXT_SIZE];
    char field[FIELD_SIZE];
    encode_hex_field(0xdc3, hex, field);
    EXPECT_STREQ(field, "ZGMz\n");
    encode_hex_field(0x1234, hex, field);
    EXPECT_STREQ(field, "MTIz\n");
}

TEST(RandomBelow, RangeAndFailures)
{
    reset_fake_platform();
    EXPECT_EQ(random_below(0), 0U);
    EXPECT_EQ(random_below(1), 0U);
    EXPECT_EQ(fake_platform().random_draws, 0);  // nothing drawn below 2
    fake_platform().random_values = {9998, 9999, 123456789};
    EXPECT_EQ(random_below(9999), 9998U);
    EXPECT_EQ(random_below(9999), 0U);
    EXPECT_EQ(random_below(9999), 123456789U % 9999U);
    fake_platform().random_fails = true;
    EXPECT_EQ(random_below(9999), 0U);
}

}  // namespace
