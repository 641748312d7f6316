// The identifier line itself: the line pinned for each mode of each fake machine, on both paths
// of the scrambler, and the check field that ends it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fake_platform.h"
#include "format/identifier.h"
#include "golden_lines.h"
#include "host_processor.h"
#include "machines.h"
#include "program_run.h"
#include "scramble/cfb8.h"

namespace {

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

}  // namespace
