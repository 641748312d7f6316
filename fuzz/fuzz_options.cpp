// The option scanner over arbitrary argument vectors and option strings, then the whole driver
// over the same vector on a fake machine. The input's bytes split at zero bytes into the words
// of the vector; its first byte chooses the program's own option string or the first word.
#include <cstring>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/options.h"
#include "fake_platform.h"
#include "fuzz_support.h"

namespace {

constexpr std::size_t MAX_WORDS = 64;
const char PROGRAM_OPTIONS[] = "eh:mp:sV?";

// Every word of the vector as a writable, terminated text, and the vector of pointers to them.
struct Vector {
    std::vector<std::string> words;
    std::vector<char*> pointers;

    void build()
    {
        pointers.clear();
        for (std::string& word : words) {
            pointers.push_back(word.data());
        }
        pointers.push_back(nullptr);
    }
    int count() const { return static_cast<int>(words.size()); }
};

bool points_into(const char* pointer, const Vector& vector)
{
    for (const char* word : vector.pointers) {
        if (word != nullptr && pointer >= word && pointer <= word + std::strlen(word)) {
            return true;
        }
    }
    return false;
}

void scan(const Vector& original, const std::string& option_string)
{
    Vector vector = original;
    vector.build();
    reset_option_scanner();
    std::size_t characters = 0;
    for (const std::string& word : vector.words) {
        characters += word.size() + 1;
    }
    // Each call takes at least one character or one word, or ends the scan.
    for (std::size_t calls = 0;; ++calls) {
        if (calls > characters + 2) {
            fuzz_failure("the scan does not end", std::to_string(calls), "at most " + std::to_string(characters + 2));
        }
        const int result = next_option(vector.count(), vector.pointers.data(), option_string.c_str());
        // The index starts at 1, past the program name, even when there is none.
        const int last = vector.count() > 1 ? vector.count() : 1;
        if (option_index < 1 || option_index > last) {
            fuzz_failure("option_index outside the vector", std::to_string(option_index), "1.." + std::to_string(last));
        }
        if (result == -1) {
            break;
        }
        const bool letter = result != ':' && result > 0 && result < 256 &&
                            std::strchr(option_string.c_str(), result) != nullptr;
        if (!letter && result != '?' && result != ':') {
            fuzz_failure("result is no letter of the option string, '?' or ':'", std::to_string(result), "");
        }
        if (option_argument != nullptr && !points_into(option_argument, vector)) {
            fuzz_failure("option_argument points outside the vector", "", "");
        }
    }
}

void run_driver(const Vector& original)
{
    Vector vector = original;
    vector.build();
    reset_fake_platform();
    FakeAdapter adapter;
    adapter.address = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    adapter.description = L"Ethernet";
    fake_platform().adapters.push_back(adapter);
    set_disk_serial("WD-WCC4N1234567");
    reset_driver_state();
    const int status = run_tarnquist(vector.count(), vector.pointers.data());
    const FakePlatform& machine = fake_platform();
    if (status != 0) {
        fuzz_failure("exit status", std::to_string(status), "0");
    }
    // Either the banner, before anything of the machine is touched, or one whole run.
    if (machine.socket_starts != machine.socket_stops || machine.socket_starts > 1) {
        fuzz_failure("socket starts and stops", std::to_string(machine.socket_starts),
                     std::to_string(machine.socket_stops));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const bool fuzzed_option_string = (input.byte() & 1U) == 0;
    const std::string text = input.rest();
    Vector vector;
    std::size_t start = 0;
    while (start <= text.size() && vector.words.size() < MAX_WORDS) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        vector.words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::string option_string = PROGRAM_OPTIONS;
    if (fuzzed_option_string && !vector.words.empty()) {
        option_string = vector.words.front();
        vector.words.erase(vector.words.begin());
    }
    // The scanner's messages, the banner and the identifier line are not looked at here.
    quiet_begin();
    scan(vector, option_string);
    scan(vector, PROGRAM_OPTIONS);
    run_driver(vector);
    quiet_end();
    return 0;
}
