// The fold and the dispatcher's choice of producer and entries, and of the sources a run builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "diag/diagnostic.h"
#include "fake_platform.h"
#include "identity/dispatcher.h"
#include "machines.h"
#include "program_run.h"

namespace {

std::string hex6(const std::uint8_t* bytes)
{
    char text[13];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                  bytes[5]);
    return text;
}

// Groups read as C's strtol reads two characters in base 16.
// A: FF, -1, " 7", 7G, GG, ff  ->  FF FF 07 07 00 FF
// B: 0x, +A, -F, 00, a0, A0    ->  00 0A F1 00 A0 A0
const std::string ENTRY_A = "FF-1 77GGGff";
const std::string ENTRY_B = "0x+A-F00a0A0";

TEST(Fold, GroupsAreReadAsStrtolReadsThem)
{
    struct Case {
        const char* name;
        std::string text;
        int skip;
        int count;
        const char* expected;
    } cases[] = {
        {"one entry", "01" + ENTRY_A, 2, 1, "FFFF070700FF"},
        {"other entry", "01" + ENTRY_B, 2, 1, "000AF100A0A0"},
        {"two entries", "02" + ENTRY_A + ENTRY_B, 2, 2, "FFF5F607A05F"},
        {"swapped", "02" + ENTRY_B + ENTRY_A, 2, 2, "FFF5F607A05F"},
        {"equal entries cancel", "02" + ENTRY_A + ENTRY_A, 2, 2, "000000000000"},
        {"skip the first", "02" + ENTRY_B + ENTRY_A, 14, 1, "FFFF070700FF"},
        {"count beyond the text", "99" + ENTRY_A, 2, 98, "FFFF070700FF"},
        {"text ends inside a group", "02" + ENTRY_A + "F", 2, 2, "F0FF070700FF"},
        {"text ends after one character", "02" + ENTRY_A + "1", 2, 2, "FEFF070700FF"},
        {"no entry", "00" + ENTRY_A, 2, 0, "000000000000"},
        {"negative count", "00" + ENTRY_A, 2, -1, "000000000000"},
    };
    for (const auto& c : cases) {
        std::uint8_t accumulator[6] = {};
        fold_entry_list(c.text.c_str(), c.skip, c.count, accumulator);
        EXPECT_EQ(hex6(accumulator), c.expected) << c.name;
    }
}

TEST(Fold, FoldsIntoTheGivenAccumulator)
{
    std::uint8_t accumulator[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    fold_entry_list(("01" + ENTRY_B).c_str(), 2, 1, accumulator);
    EXPECT_EQ(hex6(accumulator), "0108F204A5A6");
}

// The office desktop of the golden tests: user "alice" (entry 20616c696365), processor
// 0x000906EA, one Ethernet adapter, disk serial "WD-WCC4N1234567".
void load_desktop()
{
    load_machine("alice", 0x000906EA, {{6, "00:1a:2b:3c:4d:5e", L"Intel(R) Ethernet Connection I219-LM"}},
                 "WD-WCC4N1234567");
    reset_identity_sources();
}

std::string query(const IdentityRequest* request)
{
    return query_identity_source(request);
}

TEST(Dispatcher, RequestFlagsChooseProducerAndEntries)
{
    // Adapter list folded without the user entry: 668E49873575; with it the user entry's six
    // values (20 61 6c 69 63 65) come in as well. Host composite without the user: 5A0717A46A39.
    const char* adapters_by_source = "668E49873575";
    const char* adapters_all = "46EF25EE5610";
    const char* host_by_source = "5A0717A46A39";
    struct Case {
        const char* name;
        std::int32_t source;
        std::uint32_t flags;
        const char* expected;
    } cases[] = {
        {"adapters by source", SOURCE_ADAPTERS, IDREQ_BY_SOURCE, adapters_by_source},
        {"filtered by source", SOURCE_FILTERED_ADAPTERS, IDREQ_BY_SOURCE, adapters_by_source},
        {"host by source", SOURCE_HOST, IDREQ_BY_SOURCE, host_by_source},
        {"both flags: 8 decides", SOURCE_HOST, IDREQ_BY_SOURCE | IDREQ_SKIP_FIRST, host_by_source},
        {"other bits ignored", SOURCE_HOST, IDREQ_BY_SOURCE | 0x100, host_by_source},
        {"skip first reads the adapter list", SOURCE_HOST, IDREQ_SKIP_FIRST, adapters_by_source},
        {"no flags ignores the source", SOURCE_HOST, 0, adapters_all},
        {"unknown source 0", 0, IDREQ_BY_SOURCE, adapters_by_source},
        {"unknown source 1234", 1234, IDREQ_BY_SOURCE, adapters_by_source},
    };
    for (const auto& c : cases) {
        load_desktop();
        const IdentityRequest request{c.source, 0, c.flags};
        EXPECT_EQ(query(&request), c.expected) << c.name;
        const bool reads_disk = std::string(c.expected) == host_by_source;
        EXPECT_EQ(fake_platform().disk_opens, reads_disk ? 1 : 0) << c.name;
    }
    load_desktop();
    EXPECT_EQ(query(nullptr), adapters_all);
}

TEST(Dispatcher, ListOfUserAndProcessorOnlyFoldsTheProcessor)
{
    // A host composite whose serial is empty holds the user and processor entries, but says 03;
    // the missing entry counts as absent. FOLD_INITIAL_VALUE 5A C3 17 8E 29 B4 ^ 00 00 00 09 06 EA.
    load_desktop();
    set_disk_serial("");
    const IdentityRequest request{SOURCE_HOST, 0, IDREQ_BY_SOURCE};
    EXPECT_EQ(query(&request), "5AC317872F5E");
}

TEST(Dispatcher, FailedProducerGivesTheEmptyTextEvenAfterASuccess)
{
    load_desktop();
    fake_platform().disk_missing = true;
    const IdentityRequest adapters{SOURCE_ADAPTERS, 0, IDREQ_BY_SOURCE};
    const IdentityRequest host{SOURCE_HOST, 0, IDREQ_BY_SOURCE};
    EXPECT_EQ(query(&adapters), "668E49873575");
    const char* text = query_identity_source(&host);
    EXPECT_STREQ(text, "");
    for (int i = 0; i < 512; ++i) {
        ASSERT_EQ(text[i], '\0') << "byte " << i << " of the source text was not cleared";
    }
}

TEST(Dispatcher, ResetMakesProducersBuildAgain)
{
    load_desktop();
    const IdentityRequest request{SOURCE_ADAPTERS, 0, IDREQ_BY_SOURCE};
    query(&request);
    query(&request);
    EXPECT_EQ(fake_platform().adapter_queries, 1);
    fake_platform().adapters[0].address = parse_address("00:1a:2b:3c:4d:5f");
    EXPECT_EQ(query(&request), "668E49873575");  // still the cached list
    reset_identity_sources();
    EXPECT_NE(query(&request), "668E49873575");
    EXPECT_EQ(fake_platform().adapter_queries, 2);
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

}  // namespace
