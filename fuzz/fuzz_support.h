#pragma once
// What the fuzz targets share: a reader that turns the fuzzer's bytes into values, a check that
// stops the run with both values shown, a quiet standard error stream, and simple models of the
// entry texts to compare the producers with.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNQUIST_FUZZ_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TARNQUIST_FUZZ_SANITIZED 1
#endif

// The entry points of a target, as libFuzzer calls them; a target that needs a set-up also
// defines extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Reads values from the front of the input; past its end every value is 0.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t remaining() const { return size_; }

    std::uint8_t byte()
    {
        if (size_ == 0) {
            return 0;
        }
        --size_;
        return *data_++;
    }

    std::uint32_t word()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<std::uint32_t>(byte()) << (8 * i);
        }
        return value;
    }

    std::string bytes(std::size_t count)
    {
        const std::size_t taken = count < size_ ? count : size_;
        std::string text(reinterpret_cast<const char*>(data_), taken);
        data_ += taken;
        size_ -= taken;
        return text;
    }

    std::string rest() { return bytes(size_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// Stops the run when a property does not hold, on the original error stream; the fuzzer keeps
// the input that did it.
[[noreturn]] void fuzz_failure(const char* what, const std::string& got, const std::string& expected);

inline std::string fuzz_hex(const std::string& bytes)
{
    static const char DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex += DIGITS[b >> 4];
        hex += DIGITS[b & 15U];
        hex += ' ';
    }
    return hex;
}

inline void fuzz_expect_equal(const char* what, const std::string& got, const std::string& expected)
{
    if (got != expected) {
        fuzz_failure(what, fuzz_hex(got), fuzz_hex(expected));
    }
}

// The standard output and error streams go to /dev/null between quiet_begin and quiet_end,
// for targets whose code under test writes there; the fuzzer's own messages outside, and the
// sanitizers' reports at any time, still reach the original error stream.
void quiet_begin();
void quiet_end();

// Models of the entries, as the identifier's format fixes them: six values as two hexadecimal
// digits each, lower case for the user entry, upper case for the processor and address entries,
// the address bytes taken in the order 3, 4, 5, 0, 1, 2.
std::string model_user_entry(bool name_given, const std::string& name);
std::string model_processor_entry(std::uint32_t value);
std::string model_address_entry(const std::uint8_t address[6]);
