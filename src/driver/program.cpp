// The command-line program around the identifier: its options, the verbosity it takes from the
// environment, the one output line and the console wait. Built into the program only; the
// library computes the same identifier without any of it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diag/diagnostic.h"
#include "driver/console_wait.h"
#include "driver/driver.h"
#include "driver/options.h"
#include "format/line.h"

namespace {

constexpr char OPTION_STRING[] = "eh:mp:sV?";
constexpr char BANNER_FORMAT[] = "\nVELDORN get Computer ID (%s)\n";
constexpr char VERSION_TEXT[] = "v2.0r2";
constexpr char USAGE_TEXT[] = "\nUsage: tarnquist\n\n";
constexpr char VERBOSITY_VARIABLE[] = "TARNQUIST_VERBOSE";
constexpr char OUTPUT_FAILURE_FORMAT[] = "tarnquist: the identifier could not be written to the standard output: %s\n";

// Removes every argument that begins with "--", applying "--disk" and "--mac" on the way, so
// the option scanner never sees a long option and the last long mode option decides.
void prescan_long_options(int* argc, char** argv)
{
    // One pass: the arguments kept move down over the removed ones in their order, and the
    // places left behind are emptied, as removing each in turn would leave them.
    int kept = 0;
    for (int index = 0; index < *argc; ++index) {
        char* argument = argv[index];
        if (std::strcmp(argument, "--disk") == 0) {
            IdMode = MODE_HOST;
        } else if (std::strcmp(argument, "--mac") == 0) {
            IdMode = MODE_ADAPTERS;
        }
        if (!(argument[0] == '-' && argument[1] == '-')) {
            argv[kept++] = argument;
        }
    }
    for (int index = kept; index < *argc; ++index) {
        argv[index] = nullptr;
    }
    *argc = kept;
}

}  // namespace

void reset_driver_state()
{
    IdMode = MODE_HOST;
    reset_option_scanner();
}

int run_tarnquist(int argc, char** argv)
{
    if (argc > 0) {
        prescan_long_options(&argc, argv);
    }
    for (int option = next_option(argc, argv, OPTION_STRING); option != -1;
         option = next_option(argc, argv, OPTION_STRING)) {
        if (option == 'm') {
            IdMode = MODE_ADAPTERS;
        } else if (option == 's') {
            IdMode = MODE_HOST;
        } else {
            std::fprintf(stderr, BANNER_FORMAT, VERSION_TEXT);
            std::fputs(USAGE_TEXT, stderr);
            return 0;
        }
    }

    ComputeResult computed;
    compute_identifier(ComputeRequest{IdMode, verbosity_from_text(std::getenv(VERBOSITY_VARIABLE)), nullptr, nullptr},
                       &computed);
    if (!computed.started) {
        return 1;
    }
    const char* identifier = computed.identifier;
    errno = 0;
    // IDENTIFIER_LINE_FORMAT's text, without the formatter's parser.
    std::fputs(IDENTIFIER_LINE_LEAD, stdout);
    std::fputs(identifier != nullptr ? identifier : FAILURE_LINE_TEXT, stdout);
    // A line that never reached its reader must not end as a success, nor in silence.
    const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    if (!written) {
        const int error = errno != 0 ? errno : EIO;
        std::fprintf(stderr, OUTPUT_FAILURE_FORMAT, std::strerror(error));
        std::fflush(stderr);
    }
    wait_for_enter_on_own_console();
    return written ? 0 : 1;
}
