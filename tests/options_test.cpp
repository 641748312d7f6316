/*
 * Table-driven tests of the option scanner. Each case gives an option string, an argument vector
 * and the expected result of every next_option call, and run_case replays those calls against the
 * scanner's shared globals (option_index, option_argument, option_errors, option_char and
 * scan_position) while capturing standard error. The globals persist from one call to the next, so
 * every case and every test starts with reset_option_scanner before its first call. Two further
 * tests cover an option byte above 0x7F and exactly what a reset restores.
 */
#include "driver/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vector_file.h"

namespace {

// Letters e, m, s, V and ? take no argument; h and p, each followed by a colon, require one.
constexpr const char* DRIVER_OPTIONS = "eh:mp:sV?";
// The leading colon makes a missing argument return ':' instead of '?', and the quiet cases expect
// no message of either kind with it.
constexpr const char* SILENT_OPTIONS = ":eh:mp:sV?";
// The doubled colon gives o an optional argument, taken from the rest of the cluster or from the
// next word when that word does not start with a dash.
constexpr const char* OPTIONAL_OPTIONS = "o::v";

// As argument_of it expects a null option_argument; it can never be a vector index.
constexpr int NONE = -1;

// One call's outcome. The expected argument is named by where it lies in the vector, so
// that a copy in place of a pointer into the vector is caught as well.
struct Step {
    // The value next_option returns; -1 means no option was found.
    int result;
    // The option_index expected after the call: still 1 after the 'm' of "-ms" while 's' remains,
    // then 2 once the cluster is used up.
    std::int32_t index;
    int argument_of = NONE;  // index in the vector, or NONE for a null argument
    int offset = 0;          // characters into that argument
};

struct ScanCase {
    const char* name;
    const char* option_string;
    std::vector<std::string> arguments;  // argument 0 included
    std::vector<Step> steps;             // one per call, in order
    std::string messages;                // everything written on the standard error stream
    // Copied into option_errors before the first call; 0 turns the messages off without touching
    // the option string.
    std::int32_t errors = 1;
};

std::string describe(const char* argument)
{
    // Null is printed as (null) and text is quoted, so a failure shows which side held no
    // argument.
    return argument == nullptr ? "(null)" : "\"" + std::string(argument) + "\"";
}

void run_case(const ScanCase& c)
{
    SCOPED_TRACE(c.name);
    // The scanner gets pointers into this copy, which leaves c.arguments untouched for the check
    // at the end that nothing was rewritten.
    std::vector<std::string> storage = c.arguments;
    std::vector<char*> argv;
    for (std::string& argument : storage) {
        argv.push_back(argument.data());
    }
    // The pointer array has argc entries followed by a null pointer.
    argv.push_back(nullptr);
    const int argc = static_cast<int>(storage.size());

    // Without the reset, a cluster left half read by the previous case would be continued here.
    reset_option_scanner();
    option_errors = c.errors;
    testing::internal::CaptureStderr();
    for (std::size_t call = 0; call < c.steps.size(); ++call) {
        const Step& expected = c.steps[call];
        const int result = next_option(argc, argv.data(), c.option_string);
        const char* expected_argument = nullptr;
        if (expected.argument_of != NONE) {
            const auto holder = static_cast<std::size_t>(expected.argument_of);
            // This is a pointer, not text: for {'h', 2, 1, 2} on "-hvalue" the expected argument
            // is argv[1] + 2, and option_argument must be that very address.
            expected_argument = argv[holder] + expected.offset;
        }
        EXPECT_EQ(result, expected.result) << "call " << call;
        EXPECT_EQ(option_index, expected.index) << "call " << call;
        EXPECT_EQ(option_argument, expected_argument)
            << "call " << call << ": " << describe(option_argument) << " instead of "
            << describe(expected_argument);
        // Checked before the end-of-scan test below reads through it.
        if (scan_position == nullptr) {
            ADD_FAILURE() << "call " << call << ": scan position is null";
            break;  // the next call would read through it; the capture must still end
        }
        // A finished scan must not be left inside a cluster; on "-m-" the dash ends the scan with
        // -1, yet the position must still rest on a terminator.
        if (result == -1) {
            EXPECT_EQ(*scan_position, '\0') << "call " << call << ": cluster left open";
        }
    }
    // The capture ends only once, after every call, including when the loop was left by the break
    // above.
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, c.messages)
        << "written  " << hex_of(written) << "\nexpected " << hex_of(c.messages);

    // The vector is only read.
    for (std::size_t i = 0; i < storage.size(); ++i) {
        // Each argv slot must still point at its own string, so the scanner may neither reorder
        // the vector nor replace its entries.
        EXPECT_EQ(argv[i], storage[i].data()) << "argument " << i << " moved";
        EXPECT_EQ(storage[i], c.arguments[i]) << "argument " << i << " changed";
    }
}

// GoogleTest finds this by argument-dependent lookup and prints only the case name instead of the
// raw bytes of the structure.
void PrintTo(const ScanCase& c, std::ostream* out)
{
    *out << c.name;
}

// The case's name with every character that a test name cannot hold turned into '_'.
std::string case_name(const testing::TestParamInfo<ScanCase>& info)
{
    std::string name = info.param.name;
    for (char& c : name) {
        // Only ASCII letters and digits are kept: "only the program name" becomes
        // only_the_program_name.
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9')) {
            c = '_';
        }
    }
    return name;
}

class OptionScanTest : public testing::TestWithParam<ScanCase> {};

TEST_P(OptionScanTest, Scan)
{
    run_case(GetParam());
}

// In "illegal option inside a cluster", "-sxm" gives 's' and '?' with the index still 1 because
// letters remain, then 'm' moves it to 2. "double dash ends the scan" shows that a call after -1
// reads on: the index is 2 after "--", so the next call returns 'm'.
const ScanCase driver_cases[] = {
    {"only the program name", DRIVER_OPTIONS, {"./tq"}, {{-1, 1}}, ""},
    {"cluster", DRIVER_OPTIONS, {"./tq", "-ms"}, {{'m', 1}, {'s', 2}, {-1, 2}}, ""},
    {"separate options", DRIVER_OPTIONS, {"./tq", "-e", "-V"}, {{'e', 2}, {'V', 3}, {-1, 3}}, ""},
    {"argument in the cluster", DRIVER_OPTIONS, {"./tq", "-hvalue"}, {{'h', 2, 1, 2}, {-1, 2}}, ""},
    {"argument after a cluster letter", DRIVER_OPTIONS, {"./tq", "-mpvalue"},
     {{'m', 1}, {'p', 2, 1, 3}, {-1, 2}}, ""},
    {"argument in the next word", DRIVER_OPTIONS, {"./tq", "-h", "value", "-m"},
     {{'h', 3, 2, 0}, {'m', 4}, {-1, 4}}, ""},
    {"argument that looks like an option", DRIVER_OPTIONS, {"./tq", "-h", "-m"},
     {{'h', 3, 2, 0}, {-1, 3}}, ""},
    {"argument that is a double dash", DRIVER_OPTIONS, {"./tq", "-p", "--"},
     {{'p', 3, 2, 0}, {-1, 3}}, ""},
    {"empty argument", DRIVER_OPTIONS, {"./tq", "-h", ""}, {{'h', 3, 2, 0}, {-1, 3}}, ""},
    {"argument missing at the end", DRIVER_OPTIONS, {"./tq", "-s", "-h"},
     {{'s', 2}, {'?', 3}, {-1, 3}}, "./tq: option requires an argument -- h\n"},
    {"argument missing after a cluster", DRIVER_OPTIONS, {"./tq", "-mp"},
     {{'m', 1}, {'?', 2}, {-1, 2}}, "./tq: option requires an argument -- p\n"},
    {"illegal option", DRIVER_OPTIONS, {"./tq", "-x"}, {{'?', 2}, {-1, 2}},
     "./tq: illegal option -- x\n"},
    {"illegal option inside a cluster", DRIVER_OPTIONS, {"./tq", "-sxm"},
     {{'s', 1}, {'?', 1}, {'m', 2}, {-1, 2}}, "./tq: illegal option -- x\n"},
    {"colon is never an option", DRIVER_OPTIONS, {"./tq", "-:"}, {{'?', 2}, {-1, 2}},
     "./tq: illegal option -- :\n"},
    {"question mark is an option", DRIVER_OPTIONS, {"./tq", "-?"}, {{'?', 2}, {-1, 2}}, ""},
    {"lone dash is an operand", DRIVER_OPTIONS, {"./tq", "-", "-m"}, {{-1, 1}, {-1, 1}}, ""},
    {"double dash ends the scan", DRIVER_OPTIONS, {"./tq", "--", "-m"},
     {{-1, 2}, {'m', 3}, {-1, 3}}, ""},
    {"long option ends the scan", DRIVER_OPTIONS, {"./tq", "--mac", "-s"}, {{-1, 2}}, ""},
    {"operand ends the scan", DRIVER_OPTIONS, {"./tq", "-s", "file", "-m"},
     {{'s', 2}, {-1, 2}, {-1, 2}}, ""},
    {"empty operand", DRIVER_OPTIONS, {"./tq", "", "-m"}, {{-1, 1}}, ""},
    {"dash inside a cluster", DRIVER_OPTIONS, {"./tq", "-m-"}, {{'m', 1}, {-1, 1}}, ""},
    {"program name as passed", DRIVER_OPTIONS, {"/usr/local/bin/tarnquist", "-e", "-Z"},
     {{'e', 2}, {'?', 3}, {-1, 3}}, "/usr/local/bin/tarnquist: illegal option -- Z\n"},
    {"letter looked up at its first occurrence", "hh:", {"./tq", "-hx"},
     {{'h', 1}, {'?', 2}, {-1, 2}}, "./tq: illegal option -- x\n"},
};
INSTANTIATE_TEST_SUITE_P(DriverOptions, OptionScanTest, testing::ValuesIn(driver_cases), case_name);

// The last two cases use the driver string with errors 0: a missing argument then comes back as
// '?', because only the leading colon turns it into ':'.
const ScanCase quiet_cases[] = {
    {"silent missing argument", SILENT_OPTIONS, {"./tq", "-h"}, {{':', 2}, {-1, 2}}, ""},
    {"silent missing argument after a cluster", SILENT_OPTIONS, {"./tq", "-sp"},
     {{'s', 1}, {':', 2}, {-1, 2}}, ""},
    {"silent illegal option", SILENT_OPTIONS, {"./tq", "-x", "-m"},
     {{'?', 2}, {'m', 3}, {-1, 3}}, ""},
    {"silent colon", SILENT_OPTIONS, {"./tq", "-:"}, {{'?', 2}}, ""},
    {"silent argument present", SILENT_OPTIONS, {"./tq", "-h", "v"}, {{'h', 3, 2, 0}}, ""},
    {"messages off missing argument", DRIVER_OPTIONS, {"./tq", "-h"}, {{'?', 2}}, "", 0},
    {"messages off illegal option", DRIVER_OPTIONS, {"./tq", "-x"}, {{'?', 2}}, "", 0},
};
INSTANTIATE_TEST_SUITE_P(QuietOptions, OptionScanTest, testing::ValuesIn(quiet_cases), case_name);

// In "optional next word with a dash", "-o -v" gives 'o' with a null argument and index 2, so "-v"
// is still read as an option.
const ScanCase optional_cases[] = {
    {"optional rest of the cluster", OPTIONAL_OPTIONS, {"./tq", "-ovalue", "file"},
     {{'o', 2, 1, 2}, {-1, 2}}, ""},
    {"optional after a cluster letter", OPTIONAL_OPTIONS, {"./tq", "-vofile"},
     {{'v', 1}, {'o', 2, 1, 3}, {-1, 2}}, ""},
    {"optional next word without a dash", OPTIONAL_OPTIONS, {"./tq", "-o", "file", "-v"},
     {{'o', 3, 2, 0}, {'v', 4}, {-1, 4}}, ""},
    {"optional next word with a dash", OPTIONAL_OPTIONS, {"./tq", "-o", "-v"},
     {{'o', 2}, {'v', 3}, {-1, 3}}, ""},
    {"optional next word is a lone dash", OPTIONAL_OPTIONS, {"./tq", "-o", "-"},
     {{'o', 2}, {-1, 2}}, ""},
    {"optional none", OPTIONAL_OPTIONS, {"./tq", "-o"}, {{'o', 2}, {-1, 2}}, ""},
};
INSTANTIATE_TEST_SUITE_P(OptionalArguments, OptionScanTest, testing::ValuesIn(optional_cases),
                         case_name);

TEST(OptionScanner, HighByteOptionIsWidenedAsSignedAndReturnedAsByte)
{
    std::string program = "./tq";
    // A cluster holding the single byte 0xE9 after the dash.
    std::string unknown = "-\xE9";
    char* argv[] = {program.data(), unknown.data(), nullptr};

    reset_option_scanner();
    testing::internal::CaptureStderr();
    // The byte is not in DRIVER_OPTIONS, so the message carries it unchanged.
    EXPECT_EQ(next_option(2, argv, DRIVER_OPTIONS), '?');
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(option_char, -23);  // 0xE9 as a signed 8-bit value
    EXPECT_EQ(written, "./tq: illegal option -- \xE9\n") << hex_of(written);

    // Accepted, it must not come back as -1 or any other negative value.
    reset_option_scanner();
    // With the byte in the option string it is returned as 233, a positive int, so it can never be
    // taken for the -1 that ends a scan.
    EXPECT_EQ(next_option(2, argv, "m\xE9"), 0xE9);
    EXPECT_EQ(option_char, -23);
    // The one-letter cluster has been used up, so the index has moved past it.
    EXPECT_EQ(option_index, 2);
}

TEST(OptionScanner, ResetRestoresTheStartingState)
{
    std::string program = "./tq";
    std::string cluster = "-mhx";
    char* argv[] = {program.data(), cluster.data(), nullptr};
    reset_option_scanner();
    ASSERT_EQ(next_option(2, argv, DRIVER_OPTIONS), 'm');
    // The position now rests on the 'h' inside the cluster, and the reset has to discard this
    // state.
    ASSERT_NE(*scan_position, '\0');
    // Changed here so that the check below shows the reset sets it back to 1.
    option_errors = 0;

    reset_option_scanner();
    EXPECT_EQ(option_index, 1);
    EXPECT_EQ(option_argument, nullptr);
    EXPECT_EQ(option_errors, 1);
    EXPECT_EQ(option_char, 0);
    ASSERT_NE(scan_position, nullptr);
    // Resting on a terminator is what sends the next call on to the next word.
    EXPECT_EQ(*scan_position, '\0');
    // A fresh scan starts at the first argument again instead of inside the old cluster.
    EXPECT_EQ(next_option(2, argv, DRIVER_OPTIONS), 'm');
    EXPECT_EQ(option_index, 1);
}

}  // namespace
