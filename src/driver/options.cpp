#include "driver/options.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char ILLEGAL_OPTION_MESSAGE[] = "%s: illegal option -- %c\n";
constexpr char MISSING_ARGUMENT_MESSAGE[] = "%s: option requires an argument -- %c\n";

constexpr char NO_CLUSTER[] = "";

// Starting state, shared by the definitions below and by the reset. Argument 0 is the
// program name and never an option.
constexpr std::int32_t FIRST_INDEX = 1;
constexpr std::int32_t ERRORS_ON = 1;

// Results other than an option letter.
constexpr int SCAN_OVER = -1;
constexpr int BAD_OPTION = '?';
constexpr int MISSING_ARGUMENT = ':';

bool is_silent(const char* option_string)
{
    return option_string[0] == ':';
}

int illegal_option(char* const argv[], const char* option_string)
{
    if (*scan_position == '\0') {
        ++option_index;
    }
    if (option_errors != 0 && !is_silent(option_string)) {
        std::fprintf(stderr, ILLEGAL_OPTION_MESSAGE, argv[0], option_char);
    }
    return BAD_OPTION;
}

// The rest of the open cluster, as a writable pointer into its argument (scan_position only
// reads). A cluster's argument is still the one at option_index: the index moves on only
// when the cluster ends.
char* rest_of_cluster(char* const argv[])
{
    char* argument = argv[option_index];
    return argument + (scan_position - argument);
}

}  // namespace

std::int32_t option_index = FIRST_INDEX;
char* option_argument = nullptr;
std::int32_t option_errors = ERRORS_ON;
std::int32_t option_char = 0;
const char* scan_position = NO_CLUSTER;

int next_option(int argc, char* const argv[], const char* option_string)
{
    option_argument = nullptr;

    char examined = '\0';
    if (*scan_position == '\0') {
        if (option_index >= argc) {
            scan_position = NO_CLUSTER;
            return SCAN_OVER;
        }
        const char* argument = argv[option_index];
        if (argument[0] != '-') {
            scan_position = NO_CLUSTER;
            return SCAN_OVER;
        }
        if (argument[1] == '\0') {
            examined = '-';
            scan_position = argument + 1;
        } else if (argument[1] == '-') {
            // "--" and every longer word that begins so end the options and are consumed.
            ++option_index;
            scan_position = NO_CLUSTER;
            return SCAN_OVER;
        } else {
            examined = argument[1];
            scan_position = argument + 2;
        }
    } else {
        examined = *scan_position;
        ++scan_position;
    }
    option_char = static_cast<signed char>(examined);

    if (examined == ':') {
        return illegal_option(argv, option_string);
    }
    const char* letter = std::strchr(option_string, examined);
    if (letter == nullptr) {
        // An unknown '-' ends the scan where it stands, so a lone "-" stays an operand.
        if (examined == '-') {
            return SCAN_OVER;
        }
        return illegal_option(argv, option_string);
    }

    if (letter[1] != ':') {
        if (*scan_position == '\0') {
            ++option_index;
        }
        return static_cast<unsigned char>(examined);
    }

    if (letter[2] != ':') {  // required argument
        if (*scan_position != '\0') {
            option_argument = rest_of_cluster(argv);
            ++option_index;
        } else if (option_index + 1 < argc) {
            option_argument = argv[option_index + 1];
            option_index += 2;
        } else {
            ++option_index;
            scan_position = NO_CLUSTER;
            if (is_silent(option_string)) {
                return MISSING_ARGUMENT;
            }
            if (option_errors != 0) {
                std::fprintf(stderr, MISSING_ARGUMENT_MESSAGE, argv[0], option_char);
            }
            return BAD_OPTION;
        }
        scan_position = NO_CLUSTER;
        return static_cast<unsigned char>(examined);
    }

    // Optional argument: only an attached one or a following word without a dash.
    if (*scan_position != '\0') {
        option_argument = rest_of_cluster(argv);
        ++option_index;
    } else if (option_index + 1 < argc && argv[option_index + 1][0] != '-') {
        option_argument = argv[option_index + 1];
        option_index += 2;
    } else {
        ++option_index;
    }
    scan_position = NO_CLUSTER;
    return static_cast<unsigned char>(examined);
}

void reset_option_scanner()
{
    option_index = FIRST_INDEX;
    option_argument = nullptr;
    option_errors = ERRORS_ON;
    option_char = 0;
    scan_position = NO_CLUSTER;
}
