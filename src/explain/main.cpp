// tarnquist-explain: the report of what tarnquist reads and decides on this machine, for the
// person who is asked why their Computer ID changed, or whether it can be trusted here.
//
//   tarnquist-explain [--json] [--full]
//
// Prints the report as text (or as JSON with --json), with the network addresses and the disk's
// serial number masked unless --full is given. Exits 0 with the report, 1 when the report could
// not be made, 2 for a wrong option.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarnquist/tarnquist.h"

namespace {

constexpr char USAGE[] =
    "Usage: tarnquist-explain [--json] [--full]\n"
    "Explains the Computer ID of this machine: both identifiers, every network interface and the\n"
    "verdict on it, disk 0, the processor, the environment and how far the identifiers can be\n"
    "trusted here.\n"
    "  --json  the report as JSON (schema tarnquist-report/1) instead of text\n"
    "  --full  network addresses and the disk's serial number whole, not masked\n";

// The report's first try; a larger one when the library says so.
constexpr std::size_t FIRST_SIZE = 64 * 1024;
constexpr int TRIES = 3;

}  // namespace

int main(int argc, char** argv)
{
    unsigned flags = TARNQUIST_EXPLAIN_TEXT;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            flags &= ~TARNQUIST_EXPLAIN_TEXT;
        } else if (std::strcmp(argv[i], "--full") == 0) {
            flags |= TARNQUIST_EXPLAIN_FULL;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "tarnquist-explain: unknown option %s\n%s", argv[i], USAGE);
            return 2;
        }
    }
    std::size_t capacity = FIRST_SIZE;
    for (int attempt = 0; attempt < TRIES; ++attempt) {
        char* buffer = static_cast<char*>(std::malloc(capacity));
        if (buffer == nullptr) {
            std::fprintf(stderr, "tarnquist-explain: no memory for a report of %lu bytes\n",
                         static_cast<unsigned long>(capacity));
            return 1;
        }
        std::size_t size = capacity;
        const int status = tarnquist_explain(flags, buffer, &size);
        if (status == TARNQUIST_OK) {
            const bool written = std::fwrite(buffer, 1, size, stdout) == size &&
                                 ((flags & TARNQUIST_EXPLAIN_TEXT) != 0 || std::fputc('\n', stdout) != EOF) &&
                                 std::fflush(stdout) == 0;
            std::free(buffer);
            if (!written) {
                std::fprintf(stderr, "tarnquist-explain: the report could not be written to the standard output\n");
                return 1;
            }
            return 0;
        }
        std::free(buffer);
        if (status != TARNQUIST_E_BUFFER) {
            std::fprintf(stderr, "tarnquist-explain: %s\n", tarnquist_status_text(status));
            return 1;
        }
        // The machine may have grown between two tries: the size asked for, with room to spare.
        capacity = size + size / 4;
    }
    std::fprintf(stderr, "tarnquist-explain: the report kept growing beyond its buffer\n");
    return 1;
}
