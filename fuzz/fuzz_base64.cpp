// The Base64 encoder against a plain one: RFC 4648 text cut into lines of 72 characters, every
// line ended, into a heap block of exactly the size the encoder's contract names, so that a
// byte written past it stops the sanitizer.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "scramble/base64.h"

namespace {

const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string model_base64(const std::string& bytes)
{
    std::string plain;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                                    static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                                    static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) {
            plain += ALPHABET[(group >> shift) & 63U];
        }
    }
    if (bytes.size() - i == 1) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        plain += ALPHABET[b0 >> 2];
        plain += ALPHABET[(b0 & 3U) << 4];
        plain += "==";
    } else if (bytes.size() - i == 2) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        plain += ALPHABET[b0 >> 2];
        plain += ALPHABET[((b0 & 3U) << 4) | (b1 >> 4)];
        plain += ALPHABET[(b1 & 15U) << 2];
        plain += '=';
    }
    std::string lines;
    for (std::size_t at = 0; at < plain.size(); at += 72) {
        lines += plain.substr(at, 72) + "\n";
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t groups = (size + 2) / 3;
    const std::size_t capacity = 4 * groups + (groups + 17) / 18 + 1;
    char* output = static_cast<char*>(std::malloc(capacity));
    if (output == nullptr) {
        return 0;
    }
    std::uint64_t length = 0xDEADBEEF;
    const char* result = base64_encode(output, data, &length, static_cast<std::int64_t>(size));
    if (result != output) {
        fuzz_failure("result is not the output buffer", "", "");
    }
    const std::string expected = model_base64(bytes);
    fuzz_expect_equal("encoded text", std::string(output, std::strlen(output)), expected);
    if (length != expected.size()) {
        fuzz_failure("reported length", std::to_string(length), std::to_string(expected.size()));
    }
    std::free(output);

    // No buffer: nothing is written and the length is left as it was.
    length = 0xDEADBEEF;
    if (base64_encode(nullptr, data, &length, static_cast<std::int64_t>(size)) != nullptr || length != 0xDEADBEEF) {
        fuzz_failure("a null buffer", std::to_string(length), "null result, length untouched");
    }
    return 0;
}
