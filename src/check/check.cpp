/*
 * Checks one identifier, given as arguments or read from the input stream, and prints a verdict on
 * it. run_tarnquist_check reads the options and at most two operands, picks the text and its
 * length, and passes them to check_identifier; write_verdict then prints the result unless -q was
 * given. The exit status alone tells valid, invalid or usage error. Text read from input goes into
 * the single buffer input_text.
 */
#include "check/check.h"

#include <cstring>

namespace {

constexpr char PROGRAM_NAME[] = "tarnquist-check";

constexpr char USAGE_TEXT[] =
    "Usage: tarnquist-check [-q] [IDENTIFIER | ComputerID: IDENTIFIER | -]\n"
    "Checks an identifier that tarnquist printed: its shape, its flags field and its check field,\n"
    "and tells where its two parts come from. Without an identifier, or with -, it reads the\n"
    "standard input. Exit status: 0 valid, 1 invalid, 2 usage error.\n"
    "  -q   print nothing; the exit status alone tells\n"
    "  -h   print this text\n";

char input_text[CHECK_INPUT_SIZE + 1];

int usage_error(std::FILE* errors, const char* what, const char* argument)
{
    std::fprintf(errors, "%s: %s%s\n%s", PROGRAM_NAME, what, argument, USAGE_TEXT);
    return CHECK_EXIT_USAGE;
}

void write_verdict(const IdentifierVerdict& verdict, std::FILE* output)
{
    // The verdict holds a copy of the identifier; when its length reaches that copy's size, the
    // copy was cut, and the invalid line ends in "...".
    const char* cut = verdict.identifier_length >= sizeof verdict.identifier ? "..." : "";
    if (verdict.fault == CheckFault::none) {
        std::fprintf(output, "valid: %s\n", verdict.identifier);
        std::fprintf(output, "first part:  %.19s  %s\n", verdict.identifier, first_part_source(verdict.source_flags));
        std::fprintf(output, "second part: %.19s  %s\n", verdict.identifier + PART_LENGTH + 1,
                     second_part_source(verdict.source_flags));
        if (verdict.source_flags == SOURCE_FLAGS_RANDOM) {
            std::fprintf(output, "warning: the first part is random: that machine gets a new identifier on every "
                                 "run, so this one will not recognise it again\n");
        }
        return;
    }
    constexpr char INVALID_PREFIX[] = "invalid: ";
    std::fprintf(output, "%s%s%s\n", INVALID_PREFIX, verdict.identifier, cut);
    // A caret is drawn only for a position inside the printed text or just past its end; any other
    // position prints the problem alone.
    if (verdict.position > 0 && verdict.position <= std::strlen(verdict.identifier) + 1) {
        // The width is the prefix's 9 characters plus position minus 1. So position 1 gives width
        // 9, and the caret sits under the first character after "invalid: ".
        std::fprintf(output, "%*s^\n", static_cast<int>(sizeof INVALID_PREFIX - 1 + verdict.position - 1), "");
        std::fprintf(output, "character %zu: %s\n", verdict.position, verdict.problem);
    } else {
        std::fprintf(output, "%s\n", verdict.problem);
    }
}

}  // namespace

int run_tarnquist_check(int argc, char** argv, std::FILE* input, std::FILE* output, std::FILE* errors)
{
    bool quiet = false;
    bool options_done = false;
    const char* operands[3] = {};
    int operand_count = 0;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // Anything after "--", any text not starting with "-", and the lone "-" (read the input)
        // are operands. A third operand is refused as soon as it is seen.
        if (options_done || argument[0] != '-' || std::strcmp(argument, "-") == 0) {
            if (operand_count == 2) {
                return usage_error(errors, "give one identifier", "");
            }
            operands[operand_count++] = argument;
        } else if (std::strcmp(argument, "--") == 0) {
            options_done = true;
        } else if (std::strcmp(argument, "-q") == 0 || std::strcmp(argument, "--quiet") == 0) {
            quiet = true;
        } else if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0) {
            std::fputs(USAGE_TEXT, output);
            return CHECK_EXIT_VALID;
        } else {
            return usage_error(errors, "unknown option ", argument);
        }
    }
    // The whole line pasted without quotes arrives as two arguments.
    if (operand_count == 2) {
        // Two operands are accepted only when the first is exactly the line prefix; the second
        // then becomes the identifier.
        if (std::strcmp(operands[0], IDENTIFIER_LINE_PREFIX) != 0) {
            return usage_error(errors, "give one identifier", "");
        }
        operands[0] = operands[1];
    }

    const char* text = operands[0];
    std::size_t length = 0;
    // With no operand, or "-", at most sizeof input_text bytes are read, and the text is checked
    // by that count rather than up to a terminator.
    if (text == nullptr || std::strcmp(text, "-") == 0) {
        length = std::fread(input_text, 1, sizeof input_text, input);
        if (std::ferror(input) != 0) {
            std::fprintf(errors, "%s: cannot read the standard input\n", PROGRAM_NAME);
            return CHECK_EXIT_USAGE;
        }
        text = input_text;
    } else {
        length = std::strlen(text);
    }

    IdentifierVerdict verdict;
    const bool valid = check_identifier(text, length, &verdict);
    if (!quiet) {
        write_verdict(verdict, output);
    }
    return valid ? CHECK_EXIT_VALID : CHECK_EXIT_INVALID;
}
