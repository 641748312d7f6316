// tarnquist-explain: the report of what tarnquist reads and decides on this machine, for the
// person who is asked why their Computer ID changed, or whether it can be trusted here; and a
// vendor's receipts and app ids, and what changed since a stored receipt.
//
//   tarnquist-explain [--json] [--full]
//   tarnquist-explain --receipt --key-file FILE [--adapter]
//   tarnquist-explain --against STORED --key-file FILE [--adapter] [--least K]
//   tarnquist-explain --app-id --key-file FILE [--adapter]
//
// Prints the report as text (or as JSON with --json), with the network addresses and the disk's
// serial number masked unless --full is given. Exits 0 with what was asked for, 1 when it could
// not be made, 2 for a wrong option.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "explain/comparison.h"
#include "scramble/sha256.h"
#include "tarnquist/tarnquist.h"

namespace {

constexpr char USAGE[] =
    "Usage: tarnquist-explain [--json] [--full]\n"
    "       tarnquist-explain --receipt --key-file FILE [--adapter]\n"
    "       tarnquist-explain --against STORED --key-file FILE [--adapter] [--least K]\n"
    "       tarnquist-explain --app-id --key-file FILE [--adapter]\n"
    "Explains the Computer ID of this machine: both identifiers, every network interface and the\n"
    "verdict on it, disk 0, the processor, the environment and how far the identifiers can be\n"
    "trusted here.\n"
    "  --json      the report as JSON (schema tarnquist-report/1) instead of text\n"
    "  --full      network addresses and the disk's serial number whole, not masked\n"
    "For a vendor, under the key in FILE (its bytes, 16 to 1024 of them; never printed):\n"
    "  --receipt   this machine's receipt: its components and identifier as keyed digests\n"
    "  --against STORED\n"
    "              what changed since the receipt in the file STORED, and what each policy says\n"
    "  --app-id    this machine's identifier for the key's holder\n"
    "  --adapter   of the adapter mode's identifier (tarnquist --mac); --against takes the\n"
    "              stored receipt's mode without it\n"
    "  --least K   the k of the policies that count components (default: 1 adapter; all\n"
    "              components but one)\n";

// The report's first try; a larger one when the library says so.
constexpr std::size_t FIRST_SIZE = 64 * 1024;
constexpr int TRIES = 3;

// A key file holds the key's bytes alone; anything larger is not a key.
constexpr std::size_t KEY_FILE_MAX = 1024;
// A stored receipt's file: a receipt, and blanks around it.
constexpr std::size_t RECEIPT_FILE_MAX = 4096;

enum class Action { report, receipt, against, app_id };

struct Options {
    Action action = Action::report;
    unsigned flags = TARNQUIST_EXPLAIN_TEXT;
    bool report_option = false;
    const char* key_file = nullptr;
    const char* stored_file = nullptr;
    bool adapter = false;
    int least = -1;
};

int usage_error(const char* message, const char* argument)
{
    std::fprintf(stderr, "tarnquist-explain: %s%s\n%s", message, argument, USAGE);
    return 2;
}

// Reads at most limit bytes of a file into bytes (limit + 1 bytes): *count, and whether the file
// held more. Returns false, with the system's reason in errno, when it cannot be read.
bool read_file(const char* path, unsigned char* bytes, std::size_t limit, std::size_t* count, bool* larger)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    *count = std::fread(bytes, 1, limit + 1, file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        errno = EIO;
        return false;
    }
    *larger = *count > limit;
    return true;
}

// The key's bytes from its file into key (KEY_FILE_MAX + 1 bytes); false after saying why.
bool read_key(const char* path, unsigned char* key, std::size_t* size)
{
    bool larger = false;
    if (!read_file(path, key, KEY_FILE_MAX, size, &larger)) {
        std::fprintf(stderr, "tarnquist-explain: the key file %s cannot be read: %s\n", path, std::strerror(errno));
        return false;
    }
    if (larger) {
        std::fprintf(stderr, "tarnquist-explain: the key file %s holds more than %lu bytes: not a key\n", path,
                     static_cast<unsigned long>(KEY_FILE_MAX));
        return false;
    }
    if (*size < TARNQUIST_KEY_MIN_SIZE) {
        std::fprintf(stderr, "tarnquist-explain: the key file %s holds %lu bytes; a key has at least %d\n", path,
                     static_cast<unsigned long>(*size), TARNQUIST_KEY_MIN_SIZE);
        return false;
    }
    return true;
}

// The stored receipt's text from its file into text (RECEIPT_FILE_MAX + 1 bytes), terminated.
bool read_stored(const char* path, char* text)
{
    unsigned char bytes[RECEIPT_FILE_MAX + 1];
    std::size_t count = 0;
    bool larger = false;
    if (!read_file(path, bytes, RECEIPT_FILE_MAX, &count, &larger)) {
        std::fprintf(stderr, "tarnquist-explain: the stored receipt %s cannot be read: %s\n", path,
                     std::strerror(errno));
        return false;
    }
    if (larger || std::memchr(bytes, 0, count) != nullptr) {
        std::fprintf(stderr, "tarnquist-explain: %s holds no receipt: it is %s\n", path,
                     larger ? "far longer than any" : "not text");
        return false;
    }
    std::memcpy(text, bytes, count);
    text[count] = '\0';
    return true;
}

int print_report(unsigned flags)
{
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

// A receipt or an app id under the key, on a line of its own.
int print_keyed(const Options& options, const unsigned char* key, std::size_t key_size)
{
    char text[TARNQUIST_RECEIPT_SIZE];
    std::size_t size = sizeof text;
    const int status = options.action == Action::receipt
                           ? tarnquist_receipt(key, key_size, options.adapter ? TARNQUIST_RECEIPT_ADAPTER : 0U, text, &size)
                           : tarnquist_app_id(key, key_size, options.adapter ? TARNQUIST_ADAPTER : TARNQUIST_HOST, text,
                                              &size);
    if (status < 0) {
        std::fprintf(stderr, "tarnquist-explain: %s\n", tarnquist_status_text(status));
        return 1;
    }
    if (status == TARNQUIST_RANDOM) {
        std::fprintf(stderr, "tarnquist-explain: no network adapter here: the identifier's first part is random, so %s\n",
                     options.action == Action::receipt ? "the receipt's first part never matches"
                                                       : "this app id changes on every run");
    }
    if (std::printf("%s\n", text) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "tarnquist-explain: the standard output cannot be written\n");
        return 1;
    }
    return 0;
}

int run_keyed(const Options& options)
{
    unsigned char key[KEY_FILE_MAX + 1];
    std::size_t key_size = 0;
    if (!read_key(options.key_file, key, &key_size)) {
        wipe_bytes(key, sizeof key);
        return 1;
    }
    int status = 1;
    if (options.action == Action::against) {
        char stored[RECEIPT_FILE_MAX + 1];
        if (read_stored(options.stored_file, stored)) {
            const ComparisonRequest request{stored, key, key_size, options.adapter, options.adapter, options.least};
            status = tell_comparison(request, stdout, stderr);
            if (std::fflush(stdout) != 0) {
                std::fprintf(stderr, "tarnquist-explain: the standard output cannot be written\n");
                status = 1;
            }
        }
    } else {
        status = print_keyed(options, key, key_size);
    }
    wipe_bytes(key, sizeof key);
    return status;
}

// The value of an option that takes one, or null after saying it is missing.
const char* value_of(int argc, char** argv, int* i)
{
    if (*i + 1 >= argc) {
        return nullptr;
    }
    return argv[++*i];
}

int choose_action(Options* options, Action action, const char* argument)
{
    if (options->action != Action::report) {
        return usage_error("one of --receipt, --against and --app-id at a time: ", argument);
    }
    options->action = action;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        int refused = 0;
        if (std::strcmp(argument, "--json") == 0) {
            options.flags &= ~TARNQUIST_EXPLAIN_TEXT;
            options.report_option = true;
        } else if (std::strcmp(argument, "--full") == 0) {
            options.flags |= TARNQUIST_EXPLAIN_FULL;
            options.report_option = true;
        } else if (std::strcmp(argument, "--receipt") == 0) {
            refused = choose_action(&options, Action::receipt, argument);
        } else if (std::strcmp(argument, "--app-id") == 0) {
            refused = choose_action(&options, Action::app_id, argument);
        } else if (std::strcmp(argument, "--against") == 0) {
            refused = choose_action(&options, Action::against, argument);
            if (refused == 0 && (options.stored_file = value_of(argc, argv, &i)) == nullptr) {
                return usage_error("--against needs the stored receipt's file", "");
            }
        } else if (std::strcmp(argument, "--key-file") == 0) {
            if ((options.key_file = value_of(argc, argv, &i)) == nullptr) {
                return usage_error("--key-file needs the key's file", "");
            }
        } else if (std::strcmp(argument, "--adapter") == 0) {
            options.adapter = true;
        } else if (std::strcmp(argument, "--least") == 0) {
            const char* value = value_of(argc, argv, &i);
            char* end = nullptr;
            const long least = value != nullptr ? std::strtol(value, &end, 10) : -1;
            if (value == nullptr || *value == '\0' || *end != '\0' || least < 0 || least > 1000) {
                return usage_error("--least needs a number of components, 0 or more: ", value != nullptr ? value : "");
            }
            options.least = static_cast<int>(least);
        } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        } else {
            return usage_error("unknown option ", argument);
        }
        if (refused != 0) {
            return refused;
        }
    }
    if (options.action == Action::report) {
        if (options.key_file != nullptr || options.adapter || options.least >= 0) {
            return usage_error("--key-file, --adapter and --least go with --receipt, --against or --app-id", "");
        }
        return print_report(options.flags);
    }
    if (options.report_option) {
        return usage_error("--json and --full are for the report, not for keys", "");
    }
    if (options.key_file == nullptr) {
        return usage_error("a vendor's key is needed: --key-file FILE", "");
    }
    if (options.least >= 0 && options.action != Action::against) {
        return usage_error("--least goes with --against", "");
    }
    return run_keyed(options);
}
