// Base64 in 72-character lines: RFC 4648 answers, the line layout and the output's size.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "scramble/base64.h"

namespace {

std::string repeat(const std::string& text, std::size_t times)
{
    std::string result;
    for (std::size_t i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

// The size the caller provides: 4g + ceil(g / 18) + 1 for g groups.
std::size_t output_size(std::size_t count)
{
    const std::size_t groups = (count + 2) / 3;
    return 4 * groups + (groups + 17) / 18 + 1;
}

struct Case {
    const char* name;
    std::vector<std::uint8_t> input;
    std::string expected;
};

std::vector<std::uint8_t> bytes_of(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<Case> cases()
{
    std::vector<std::uint8_t> every_byte(256);
    for (std::size_t i = 0; i < every_byte.size(); ++i) {
        every_byte[i] = static_cast<std::uint8_t>(i);
    }
    const std::string abc = "YWJj";  // "abc"
    return {
        // RFC 4648, section 10.
        {"empty", {}, ""},
        {"f", bytes_of("f"), "Zg==\n"},
        {"fo", bytes_of("fo"), "Zm8=\n"},
        {"foo", bytes_of("foo"), "Zm9v\n"},
        {"foob", bytes_of("foob"), "Zm9vYg==\n"},
        {"fooba", bytes_of("fooba"), "Zm9vYmE=\n"},
        {"foobar", bytes_of("foobar"), "Zm9vYmFy\n"},
        // The last two symbols of the alphabet and zero bits.
        {"plus", {0xFB, 0xEF, 0xBE}, "++++\n"},
        {"slash", {0xFF, 0xFF, 0xFF}, "////\n"},
        {"zeros", {0x00, 0x00, 0x00, 0x00}, "AAAAAA==\n"},
        // Line layout: 18 groups to a line; a padded group that fills a line gets one line end.
        {"53 bytes", bytes_of(repeat("abc", 17) + "ab"), repeat(abc, 17) + "YWI=\n"},
        {"54 bytes", bytes_of(repeat("abc", 18)), repeat(abc, 18) + "\n"},
        {"55 bytes", bytes_of(repeat("abc", 18) + "a"), repeat(abc, 18) + "\nYQ==\n"},
        {"108 bytes", bytes_of(repeat("abc", 36)), repeat(repeat(abc, 18) + "\n", 2)},
        {"109 bytes", bytes_of(repeat("abc", 36) + "a"), repeat(repeat(abc, 18) + "\n", 2) + "YQ==\n"},
        // Every byte value, encoded by an independent implementation and cut into 72s.
        {"every byte", every_byte,
         "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1\n"
         "Njc4OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWpr\n"
         "bG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6Ch\n"
         "oqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX\n"
         "2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==\n"},
    };
}

TEST(Base64, EncodesCasesIntoTheSizedBuffer)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // The documented size must suffice: the bytes after it keep their sentinel.
        const std::size_t size = output_size(c.input.size());
        std::vector<char> output(size + 8, '\x7F');
        std::uint64_t length = 0xDEADBEEF;
        const char* result = base64_encode(output.data(), c.input.data(), &length,
                                           static_cast<std::int64_t>(c.input.size()));
        ASSERT_EQ(result, output.data());
        EXPECT_EQ(std::string(output.data()), c.expected);
        EXPECT_EQ(length, c.expected.size());
        for (std::size_t i = size; i < output.size(); ++i) {
            ASSERT_EQ(output[i], '\x7F') << "byte " << i << " written beyond the documented size " << size;
        }
    }
}

TEST(Base64, OutputLengthIsOptional)
{
    char output[16];
    const std::uint8_t input[] = {'a', 'b', 'c'};
    EXPECT_EQ(base64_encode(output, input, nullptr, 3), output);
    EXPECT_STREQ(output, "YWJj\n");
}

TEST(Base64, NullOutputWritesNothing)
{
    const std::uint8_t input[] = {'a', 'b', 'c'};
    std::uint64_t length = 0xDEADBEEF;
    EXPECT_EQ(base64_encode(nullptr, input, &length, 3), nullptr);
    EXPECT_EQ(length, 0xDEADBEEFU);
}

}  // namespace
