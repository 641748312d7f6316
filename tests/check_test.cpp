// tarnquist-check: every identifier that the golden tests pin is accepted, every single-character
// change of one is rejected, and the malformed inputs get the fault and place they deserve.
#include "check/check.h"

#include "golden_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A well-formed identifier whose ninth field is MDA0, which flags_of maps to 4, and whose check
// field is ZDNm. The malformed cases below are built by cutting or altering it at fixed offsets.
const char* const OFFICE_HOST = "Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNm";
// Its first part is four groups of digits and its ninth field is MDBj, which flags_of maps to 12.
// The program test expects a random-group warning for it.
const char* const RANDOM_HOST = "0412-0007-9998-1230-YDpP-m/iM-QDcL-teA/-MDBj-YjE4";
// Standard Base64 order, with '/' last. It gives each character its successor when the
// single-character changes are built, and tells which replacements keep a digest's shape.
const char* const BASE64_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Passes the string's size rather than relying on a terminator, so an embedded zero byte reaches
// the checker, as the "zero byte" case needs.
IdentifierVerdict check(const std::string& text)
{
    IdentifierVerdict verdict;
    check_identifier(text.data(), text.size(), &verdict);
    return verdict;
}

// Field k of an identifier starts at offset 5*(k-1), so offsets 40..43 are the ninth field, the
// flags. Only the three texts known here map to a value; any other yields 0. It is called only
// after the length check, so substr cannot run past the end.
std::uint32_t flags_of(const std::string& identifier)
{
    const std::string field = identifier.substr(40, 4);
    return field == "MDAy" ? 2U : field == "MDA0" ? 4U : field == "MDBj" ? 12U : 0U;
}

TEST(CheckIdentifier, AcceptsEveryPinnedIdentifierInEveryWrapping)
{
    const std::vector<std::string> identifiers = pinned_identifiers();
    // Seven golden lines of four machines in two modes, one of them a random group.
    ASSERT_GE(identifiers.size(), 7U);
    bool random_seen = false;
    for (const std::string& identifier : identifiers) {
        ASSERT_EQ(identifier.size(), IDENTIFIER_LENGTH) << identifier;
        random_seen = random_seen || flags_of(identifier) == SOURCE_FLAGS_RANDOM;
        // Bare, after the prefix with LF or CRLF, padded with blanks, and after the prefix with no
        // space: every wrapping must yield the same bare identifier, flags and check field.
        for (const std::string& text :
             {identifier, "ComputerID: " + identifier + "\n", "ComputerID: " + identifier + "\r\n",
              "  " + identifier + " \t\n\n", "ComputerID:" + identifier}) {
            SCOPED_TRACE(text);
            const IdentifierVerdict verdict = check(text);
            EXPECT_EQ(verdict.fault, CheckFault::none) << verdict.problem;
            EXPECT_EQ(verdict.source_flags, flags_of(identifier));
            EXPECT_EQ(std::string(verdict.identifier), identifier);
            // The check field is the tenth field, from offset 45 to the end.
            EXPECT_EQ(std::string(verdict.expected_check), identifier.substr(45));
        }
    }
    EXPECT_TRUE(random_seen);
}

TEST(CheckIdentifier, RejectsEverySingleCharacterChange)
{
    for (const std::string& identifier : pinned_identifiers()) {
        for (std::size_t i = 0; i < identifier.size(); ++i) {
            const char original = identifier[i];
            const char* const next = std::strchr(BASE64_ALPHABET, original);
            // For '/', the alphabet's last character, next[1] is the terminator, and '-' is not in
            // the alphabet at all. Both fall back to 'A', so the rotated character never equals
            // the original.
            const char rotated = next != nullptr && next[1] != '\0' ? next[1] : 'A';
            // The fixed set adds a digit, '/', a letter, a hyphen, a non-Base64 character and a
            // blank. Any of these that equals the original is skipped, since it would be no
            // change.
            for (const char replacement : {rotated, '0', '/', 'Z', '-', '!', ' '}) {
                if (replacement == original) {
                    continue;
                }
                std::string changed = identifier;
                changed[i] = replacement;
                const IdentifierVerdict verdict = check(changed);
                EXPECT_NE(verdict.fault, CheckFault::none)
                    << identifier << " with '" << replacement << "' at " << i + 1 << ": " << changed;
                // Within a digest one Base64 character for another keeps the shape: the check
                // field alone must catch it.
                const bool second_part = i >= 20 && i < 39 && i % 5 != 4;
                // Offsets 20..38 are fields 5 to 8, and i % 5 == 4 excludes their hyphens at 24,
                // 29 and 34. For example, i = 25 is the first character of field 6.
                if (second_part && std::strchr(BASE64_ALPHABET, replacement) != nullptr) {
                    EXPECT_EQ(verdict.fault, CheckFault::check_mismatch) << changed;
                }
            }
        }
    }
}

// Positions are 1-based character numbers. For example, "blank for a hyphen" replaces offset 4 and
// expects 5, and "check field altered" expects 46, the first character of the tenth field.
// Position 0 marks faults about the input as a whole.
TEST(CheckIdentifier, MalformedInputs)
{
    const std::string office = OFFICE_HOST;
    const std::string random = RANDOM_HOST;
    const struct {
        const char* name;
        std::string text;
        CheckFault fault;
        std::size_t position;
    } cases[] = {
        {"empty", "", CheckFault::empty, 0},
        {"blanks only", " \t\r\n", CheckFault::empty, 0},
        {"prefix alone", "ComputerID: \n", CheckFault::empty, 0},
        {"failure line", "ComputerID: Cannot get ComputerID\n", CheckFault::no_identifier, 0},
        {"zero byte", office.substr(0, 10) + std::string(1, '\0') + office.substr(11), CheckFault::zero_byte, 0},
        {"longer than any line", office + std::string(CHECK_INPUT_SIZE, ' '), CheckFault::input_too_long, 0},
        {"one part only", office.substr(0, 19), CheckFault::too_short, 20},
        {"check field cut", office.substr(0, 47), CheckFault::too_short, 48},
        {"character dropped", office.substr(0, 8) + office.substr(9), CheckFault::field_too_short, 9},
        {"character added", "Y5TTT" + office.substr(4), CheckFault::field_too_long, 5},
        {"blank for a hyphen", "Y5TT " + office.substr(5), CheckFault::not_base64, 5},
        {"URL-safe Base64", "Y5T_" + office.substr(4), CheckFault::not_base64, 4},
        {"high byte", "Y5T\xC3\xA9" + office.substr(5), CheckFault::not_base64, 4},
        {"two identifiers", office + " " + office, CheckFault::too_long, 50},
        {"eleventh field", office + "-MDA0", CheckFault::too_long, 50},
        {"flags of no source", office.substr(0, 40) + "MDAx" + office.substr(44), CheckFault::unknown_flags, 41},
        {"lower-case flags", office.substr(0, 40) + "mda0" + office.substr(44), CheckFault::unknown_flags, 41},
        {"random flags on a digest", office.substr(0, 40) + "MDBj" + office.substr(44),
         CheckFault::random_not_digits, 1},
        {"letter in the random group", random.substr(0, 18) + "a" + random.substr(19),
         CheckFault::random_not_digits, 19},
        {"9999 in the random group", random.substr(0, 10) + "9999" + random.substr(14),
         CheckFault::random_out_of_range, 11},
        {"check field altered", office.substr(0, 45) + "ZDNn", CheckFault::check_mismatch, 46},
        {"check field of another line", office.substr(0, 45) + "ZTVm", CheckFault::check_mismatch, 46},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IdentifierVerdict verdict = check(c.text);
        EXPECT_EQ(verdict.fault, c.fault) << verdict.problem;
        EXPECT_EQ(verdict.position, c.position) << verdict.problem;
        // Every fault, including the whole-input ones, must come with a non-empty explanation.
        EXPECT_NE(verdict.problem[0], '\0');
    }
}

// The flags field decides how the first part is read: digits are Base64 characters too, so a
// digest that happens to be all digits stays valid under MDA0. (Check field from the sum 0xab0
// of the joined text, worked out by hand.)
TEST(CheckIdentifier, DigitsUnderAdapterFlagsAreADigest)
{
    const IdentifierVerdict verdict = check("1234-5678-0000-9998-YDpN-I4f0-6sGi-W9OY-MDA0-YWIw");
    EXPECT_EQ(verdict.fault, CheckFault::none) << verdict.problem;
    // The all-digit first part is read as a digest because the flags field says so. It must not be
    // reported under random flags.
    EXPECT_EQ(verdict.source_flags, SOURCE_FLAGS_HOST);
}

// The program over files in place of its streams.
struct CheckRun {
    int status;
    std::string out;
    std::string err;
};

// Rewinds the temporary file, reads it to the end and closes it, so the file must not be used
// after this call.
std::string read_back(std::FILE* file)
{
    std::rewind(file);
    std::string text;
    char buffer[512];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, got);
    }
    std::fclose(file);
    return text;
}

// The input is written to a temporary file and rewound so the program reads it from the start. The
// program name is inserted as argv[0], and argv is null-terminated as main's is. Its pointers
// point into args, which lives until the call returns. The input file is closed here; the output
// and error files are closed by read_back.
CheckRun run_check(std::vector<std::string> args, const std::string& input = "")
{
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), in);
    std::rewind(in);
    args.insert(args.begin(), "tarnquist-check");
    std::vector<char*> argv;
    for (std::string& argument : args) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const int status = run_tarnquist_check(static_cast<int>(args.size()), argv.data(), in, out, err);
    std::fclose(in);
    return {status, read_back(out), read_back(err)};
}

// The full report expected on standard output for OFFICE_HOST. Each part is labelled with the
// source that its flags MDA0 imply.
const std::string OFFICE_REPORT = std::string("valid: ") + OFFICE_HOST +
                                  "\n"
                                  "first part:  Y5TT-Lvnk-pMQU-Zfnt  the addresses of all Ethernet and wireless adapters\n"
                                  "second part: YDpN-I4f0-6sGi-W9OY  the first disk's serial number (host mode, or "
                                  "adapter mode without a usable adapter)\n";

// Exit status 0 is for a valid identifier or help, 1 for an invalid one and 2 for a misuse of the
// arguments. The error text is checked only as a prefix through rfind at 0, and an empty expected
// prefix demands an empty error stream.
TEST(CheckProgram, ArgumentsInputAndExitStatus)
{
    const std::string office = OFFICE_HOST;
    const std::string usage_start = "Usage: tarnquist-check [-q]";
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string out;
        std::string err_start;
    } cases[] = {
        {"argument", {office}, "", 0, OFFICE_REPORT, ""},
        {"whole line as one argument", {"ComputerID: " + office + "\n"}, "", 0, OFFICE_REPORT, ""},
        {"whole line as two arguments", {"ComputerID:", office}, "", 0, OFFICE_REPORT, ""},
        {"standard input", {}, "ComputerID: " + office + "\n", 0, OFFICE_REPORT, ""},
        {"dash reads the standard input", {"-"}, office, 0, OFFICE_REPORT, ""},
        {"after --", {"--", office}, "", 0, OFFICE_REPORT, ""},
        {"quiet and valid", {"-q", office}, "", 0, "", ""},
        {"quiet and invalid", {"--quiet", office.substr(1)}, "", 1, "", ""},
        {"empty input", {}, "", 1, "invalid: \nno identifier given\n", ""},
        {"operand that looks like an option after --", {"--", "-x"}, "", 1,
         "invalid: -x\n         ^\ncharacter 1: field 1 has fewer than 4 characters\n", ""},
        {"help", {"-h"}, "", 0, "", ""},
        {"unknown option", {"-x", office}, "", 2, "", "tarnquist-check: unknown option -x\n" + usage_start},
        {"two identifiers", {office, office}, "", 2, "", "tarnquist-check: give one identifier\n" + usage_start},
        {"three operands", {"ComputerID:", office, office}, "", 2, "",
         "tarnquist-check: give one identifier\n" + usage_start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckRun run = run_check(c.args, c.input);
        EXPECT_EQ(run.status, c.status);
        // Help writes its usage text on standard output, so only its start is compared.
        if (std::string(c.name) == "help") {
            EXPECT_EQ(run.out.rfind(usage_start, 0), 0U) << run.out;
        } else {
            EXPECT_EQ(run.out, c.out);
        }
        // The usage text follows the error message, and only its first words are pinned, so later
        // wording may change freely.
        EXPECT_EQ(run.err.rfind(c.err_start, 0), 0U) << run.err;
        if (c.err_start.empty()) {
            EXPECT_EQ(run.err, "");
        }
    }
}

TEST(CheckProgram, RandomGroupIsValidWithAWarning)
{
    const CheckRun run = run_check({RANDOM_HOST});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("valid: ") + RANDOM_HOST +
                           "\n"
                           "first part:  0412-0007-9998-1230  a random group, drawn because no adapter address "
                           "could be read\n"
                           "second part: YDpP-m/iM-QDcL-teA/  the first disk's serial number (host mode)\n"
                           "warning: the first part is random: that machine gets a new identifier on every run, "
                           "so this one will not recognise it again\n");
}

TEST(CheckProgram, AdapterModeSources)
{
    // Field 5 repeats field 1 and the flags field is MDAy, which flags_of maps to 2. The second
    // part is then reported as one adapter's address.
    const CheckRun run = run_check({"Y5TT-Lvnk-pMQU-Zfnt-Y5TT-Lvnk-pMQU-Zfnt-MDAy-ZTVm"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("second part: Y5TT-Lvnk-pMQU-Zfnt  the address of one chosen adapter (adapter mode)\n"),
              std::string::npos)
        << run.out;
}

TEST(CheckProgram, InvalidReportPointsAtTheFault)
{
    // The caret line is "invalid: " (9 characters) plus the fault's 0-based offset in spaces: 9 +
    // 12 = 21 spaces before the caret under '!'.
    const CheckRun changed = run_check({"Y5TT-Lvnk-pM!U-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNm"});
    EXPECT_EQ(changed.status, 1);
    EXPECT_EQ(changed.out,
              "invalid: Y5TT-Lvnk-pM!U-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNm\n"
              "                     ^\n"
              "character 13: '!' is neither a Base64 character (A-Z a-z 0-9 + /) nor '-'\n");

    // Only the last character changes, so the shape stays valid and only the check field can catch
    // it. The caret sits at 9 + 45 spaces, under the tenth field's first character.
    const CheckRun altered = run_check({"Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNn"});
    EXPECT_EQ(altered.status, 1);
    EXPECT_EQ(altered.out,
              "invalid: Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNn\n" + std::string(9 + 45, ' ') +
                  "^\n"
                  "character 46: the check field is ZDNn, but the first three fields call for ZDNm: the identifier "
              "was altered or mistyped\n");

    // The failure line has no caret line, because no single character is at fault.
    const CheckRun failure = run_check({}, "ComputerID: Cannot get ComputerID\n");
    EXPECT_EQ(failure.status, 1);
    EXPECT_EQ(failure.out,
              "invalid: Cannot get ComputerID\n"
              "tarnquist could not form an identifier on that machine, and said so\n");

    // A long paste is shown cut, with a mark, and the caret is left out where it would point
    // past what is shown.
    const CheckRun long_text = run_check({std::string(100, 'A')});
    // The 100 characters are shown as 64 plus "...". The fault is at character 5 (the first field
    // is too long), which lies within what is shown, so the caret is kept at 9 + 4 = 13 spaces.
    EXPECT_EQ(long_text.status, 1);
    EXPECT_EQ(long_text.out, "invalid: " + std::string(64, 'A') + "...\n" + std::string(13, ' ') +
                                 "^\ncharacter 5: field 1 has more than 4 characters\n");
}

}  // namespace
