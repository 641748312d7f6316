/*
 * Tests the diagnostic reporter: how a code's class and the process-wide level decide whether a
 * message reaches standard error, how the default writer cleans and cuts each message, and how a
 * sink set by the caller takes its place. The fixture saves both globals around each test and
 * starts each with no sink and a reset level. report_at sets the level, captures standard error
 * around one report and returns exactly the bytes written, so a filtered report shows as the empty
 * string.
 */
#include "diag/diagnostic.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "vector_file.h"

namespace {

// Keeps the process-wide sink and level of one test away from the next.
class DiagnosticTest : public testing::Test {
protected:
    // The sink is cleared so each test begins with no writer installed;
    // FirstReportInstallsTheDefaultWriter depends on this starting state.
    void SetUp() override
    {
        saved_sink_ = diagnostic_sink;
        saved_level_ = diagnostic_level;
        diagnostic_sink = nullptr;
        reset_diagnostics();
    }
    // Both globals go back to what they held before the test, so a sink or level set here cannot
    // leak into tests of other suites that read them.
    void TearDown() override
    {
        diagnostic_sink = saved_sink_;
        diagnostic_level = saved_level_;
    }

private:
    DiagnosticSink saved_sink_ = nullptr;
    std::int32_t saved_level_ = 0;
};

// Reports one message at the given level and returns what reached the standard error stream.
template <typename... Arguments>
std::string report_at(std::int32_t level, int code, const char* format, Arguments... arguments)
{
    // The level is set before the capture starts, because report_diagnostic reads the global level
    // at the moment of the call.
    diagnostic_level = level;
    testing::internal::CaptureStderr();
    report_diagnostic(code, format, arguments...);
    return testing::internal::GetCapturedStderr();
}

struct FilterCase {
    int code;
    std::int32_t level;
    bool printed;
};

// Reading the table, codes above 10000 skip the level check altogether, while every other code is
// filtered by its class: 12000 prints at level 0, but 10000 (class 0) and 2000 at level -1 do not.
TEST_F(DiagnosticTest, ClassAndLevelDecideWhatIsPrinted)
{
    const FilterCase cases[] = {
        // Classes 0 to 2 from level 1 on.
        {0, 0, false},
        {0, 1, true},
        {999, 0, false},
        {1000, 1, true},
        {2999, 0, false},
        {2999, 1, true},
        // Classes 3 to 5 from level 2 on.
        {3000, 1, false},
        {3000, 2, true},
        {4500, 1, false},
        {5999, 1, false},
        {5999, 2, true},
        // Classes 6 to 9 from level 3 on.
        {6000, 2, false},
        {6000, 3, true},
        {9999, 2, false},
        {9999, 3, true},
        {9999, 7, true},
        // Above 10000: printed at any level; 10000 itself is class 0 and filtered.
        {12000, 0, true},
        {10000, 0, false},
        {10000, 1, true},
        {10001, 0, true},
        {19999, 0, true},
        {INT_MAX, 0, true},
        {2000, -1, false},
        // Negative codes have negative classes, which count as the lowest band.
        {-2000, 0, false},
        {-2000, 1, true},
        {-9000, 1, true},
        {-12000, 0, false},
        {-12000, 1, true},
        {INT_MIN, 0, false},
        {INT_MIN, 1, true},
    };
    for (const FilterCase& c : cases) {
        const std::string written = report_at(c.level, c.code, "message");
        EXPECT_EQ(written, c.printed ? "message\n" : "")
            << "code " << c.code << " level " << c.level << ": " << hex_of(written);
    }
}

TEST_F(DiagnosticTest, ReportedCodesAreSilentAtLevelZeroAndPrintAtLevelOne)
{
    // Every code from 2000 to 2020 has class 2, so each must stay silent at level 0 and print with
    // its number at level 1.
    for (int code = 2000; code <= 2020; ++code) {
        EXPECT_EQ(report_at(0, code, "code %d", code), "") << code;
        EXPECT_EQ(report_at(1, code, "code %d", code), "code " + std::to_string(code) + "\n")
            << code;
    }
}

// The expected values match (code / 1000) % 10 with C++ truncation toward zero: 12345 gives 12 and
// then 2, -2500 gives -2, and INT_MIN gives -2147483 and then -3.
TEST(DiagnosticClass, IsTheThousandsDigitWithTruncation)
{
    const struct {
        int code;
        int expected;
    } cases[] = {
        {0, 0},        {999, 0},      {1000, 1},    {2000, 2},     {2020, 2},
        {9999, 9},     {10000, 0},    {12345, 2},   {-1, 0},       {-2500, -2},
        {-12000, -2},  {-19999, -9},  {INT_MAX, 3}, {INT_MIN, -3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(diagnostic_class(c.code), c.expected) << c.code;
    }
}

struct MessageCase {
    const char* name;
    const char* format;
    const char* argument;  // for formats with one %s
    std::string expected;
};

// The expected values fit one rule: cut the text at its last line feed, then at its last carriage
// return, and add one line feed. For example, "a\rb\nc" becomes "a\rb", then "a", then "a\n".
// Control bytes other than tab and these line ends, 0x7F, and bytes above it each become '.'.
TEST_F(DiagnosticTest, MessagesAreSanitisedAndCutByteExact)
{
    const MessageCase cases[] = {
        {"plain", "disk query failed", nullptr, "disk query failed\n"},
        {"argument", "error %s", "87", "error 87\n"},
        {"two lines keep the inner line end", "first\nsecond\n", nullptr, "first\nsecond\n"},
        {"system text ending", "%s", "The parameter is incorrect.\r\n",
         "The parameter is incorrect.\n"},
        {"inner carriage returns", "a\rb\rc", nullptr, "a\rb\n"},
        {"carriage return before the cut line end", "a\nb\rc\n", nullptr, "a\nb\n"},
        {"text after the last line end goes", "a\rb\nc", nullptr, "a\n"},
        {"only a line end", "\n", nullptr, "\n"},
        {"only a carriage return and line end", "\r\n", nullptr, "\n"},
        {"bell", "ring\a!", nullptr, "ring.!\n"},
        {"high bytes", "%s", "caf\xE9 \x80\xFF", "caf. ..\n"},
        {"escape and delete", "%s", "\x1B[31m\x7F", ".[31m.\n"},
        {"vertical tab and form feed", "a\vb\fc", nullptr, "a.b.c\n"},
        {"tabs stay", "col\tcol", nullptr, "col\tcol\n"},
        {"printable edges", "%s", " ~", " ~\n"},
        {"empty", "", nullptr, "\n"},
        {"empty argument", "%s", "", "\n"},
        {"percent", "100%%", nullptr, "100%\n"},
    };
    for (const MessageCase& c : cases) {
        // Code 2018 has class 2, so level 1 lets every case through and only the cleaning decides
        // the output.
        const std::string written = c.argument != nullptr ? report_at(1, 2018, c.format, c.argument)
                                                          : report_at(1, 2018, c.format);
        EXPECT_EQ(written, c.expected)
            << c.name << "\n  written  " << hex_of(written) << "\n  expected " << hex_of(c.expected);
    }
}

TEST_F(DiagnosticTest, LongMessageIsWrittenWhole)
{
    // Around the length that the writer formats without a block of its own, and far beyond it.
    for (const std::size_t length : {250U, 251U, 252U, 253U, 5000U}) {
        const std::string text(length, 'x');
        // Code 12000 prints at any level, so level 0 is enough here. The written text is length +
        // 5 characters ("|2019") plus the line end; with length 250 that is 255 characters and
        // then '\n'.
        const std::string written = report_at(0, 12000, "%s|%d", text.c_str(), 2019);
        EXPECT_EQ(written, text + "|2019\n") << length + 5 << " characters";
    }
}

TEST_F(DiagnosticTest, MessageThatCannotBeFormattedPrintsAsEmptyLine)
{
    // A wide character with no narrow form in the "C" locale makes the formatter fail.
    const wchar_t unconvertible[] = {static_cast<wchar_t>(0x263A), L'\0'};
    // snprintf with a null buffer and size 0 only measures the output, and it returns a negative
    // value when the conversion fails.
    if (std::snprintf(nullptr, 0, "%ls", unconvertible) >= 0) {
        GTEST_SKIP() << "this C library converts the character instead of failing";
    }
    // Even when formatting fails, the code above 10000 still prints an empty line, while class 2
    // at level 0 prints nothing at all.
    EXPECT_EQ(report_at(0, 12000, "%ls", unconvertible), "\n");
    EXPECT_EQ(report_at(0, 2000, "%ls", unconvertible), "");
}

TEST_F(DiagnosticTest, FirstReportInstallsTheDefaultWriter)
{
    ASSERT_EQ(diagnostic_sink, nullptr);
    // A report that the filter drops still installs the default writer as the sink.
    EXPECT_EQ(report_at(0, 2000, "silent"), "");
    EXPECT_EQ(diagnostic_sink, &write_diagnostic);
}

struct Recorded {
    int calls = 0;
    int code = 0;
    std::string message;
};
Recorded recorded;

// Formats into 128 bytes, so vsnprintf cuts longer messages. It records the raw code and the
// formatted text of each call.
void recording_sink(int code, const char* format, va_list arguments)
{
    char buffer[128];
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    ++recorded.calls;
    recorded.code = code;
    recorded.message = buffer;
}

TEST_F(DiagnosticTest, InstalledSinkIsKeptAndReceivesTheArguments)
{
    recorded = Recorded{};
    diagnostic_sink = recording_sink;
    // Nothing reaches standard error even at level 3, because the caller's sink replaces the
    // default writer and receives the code and its arguments instead.
    EXPECT_EQ(report_at(3, 2018, "error %d: %s", 1168, "not found"), "");
    EXPECT_EQ(diagnostic_sink, &recording_sink);
    EXPECT_EQ(recorded.calls, 1);
    EXPECT_EQ(recorded.code, 2018);
    EXPECT_EQ(recorded.message, "error 1168: not found");
}

TEST_F(DiagnosticTest, ResetReturnsTheLevelToZero)
{
    diagnostic_level = 3;
    reset_diagnostics();
    EXPECT_EQ(diagnostic_level, 0);
}

// Only strings made entirely of decimal digits whose value is 0 to 3 count, and leading zeros are
// allowed. Signs, spaces, any other characters, and values above 3 all give 0. This includes
// 4294967297 (2^32 + 1), which would wrap to 1 in 32 bits.
TEST(VerbosityFromText, OnlyPlainDigitsWithValueUpToThreeCount)
{
    const struct {
        const char* text;
        std::int32_t expected;
    } cases[] = {
        {nullptr, 0}, {"", 0},     {"0", 0},    {"1", 1},     {"2", 2},      {"3", 3},
        {"01", 1},    {"003", 3},  {"4", 0},    {"10", 0},    {"30", 0},     {"-1", 0},
        {"+1", 0},    {" 1", 0},   {"1 ", 0},   {"1\n", 0},   {"1x", 0},     {"x1", 0},
        {"0x1", 0},   {"1.0", 0},  {"yes", 0},  {"00000000000000000000002", 2},
        {"99999999999999999999", 0},            {"4294967297", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(verbosity_from_text(c.text), c.expected)
            << (c.text != nullptr ? c.text : "(null)");
    }
}

}  // namespace
