// The dispatcher's fold over arbitrary producer texts, against a model written from the rules:
// each two-character group read as strtol reads base 16 (blanks, one sign, digits of either
// case), characters at or past the terminator absent, the low eight bits XORed in.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "identity/dispatcher.h"
#include "vector_file.h"

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A group of at most two characters ("0x" leaves no room for a digit and reads as 0, as the
// '0' alone does).
long model_group(char first, char second)
{
    const char group[3] = {first, second, '\0'};
    std::size_t i = 0;
    while (i < 2 && is_blank(group[i])) {
        ++i;
    }
    long sign = 1;
    if (i < 2 && (group[i] == '+' || group[i] == '-')) {
        sign = group[i] == '-' ? -1 : 1;
        ++i;
    }
    long value = 0;
    while (i < 2 && hex_digit(group[i]) >= 0) {
        value = value * 16 + hex_digit(group[i]);
        ++i;
    }
    return sign * value;
}

void model_fold(const std::string& text, std::size_t skip, long count, std::uint8_t accumulator[6])
{
    for (long k = 0; k < count; ++k) {
        const std::size_t entry = skip + 12 * static_cast<std::size_t>(k);
        if (entry >= text.size()) {
            return;
        }
        for (std::size_t j = 0; j < 6; ++j) {
            const std::size_t at = entry + 2 * j;
            const char first = at < text.size() ? text[at] : '\0';
            const char second = at + 1 < text.size() ? text[at + 1] : '\0';
            accumulator[j] = static_cast<std::uint8_t>(accumulator[j] ^ (model_group(first, second) & 0xFF));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    // The dispatcher skips 2 or 14 characters; other starting points cover the entry walk.
    const std::uint8_t skip_choice = input.byte();
    std::size_t skip = skip_choice % 3 == 0 ? 2 : (skip_choice % 3 == 1 ? 14 : input.byte());
    const auto count = static_cast<std::int32_t>(input.word());
    std::uint8_t initial[6];
    for (std::uint8_t& value : initial) {
        value = input.byte();
    }
    const std::string bytes = input.rest();
    const std::string text = bytes.substr(0, std::strlen(bytes.c_str()));

    std::uint8_t got[6];
    std::uint8_t expected[6];
    std::memcpy(got, initial, sizeof got);
    std::memcpy(expected, initial, sizeof expected);
    fold_entry_list(bytes.c_str(), static_cast<int>(skip), count, got);
    model_fold(text, skip, count, expected);
    fuzz_expect_equal("folded bytes", std::string(reinterpret_cast<char*>(got), 6),
                      std::string(reinterpret_cast<char*>(expected), 6));
    return 0;
}
