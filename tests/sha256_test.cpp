// SHA-256 and HMAC-SHA-256 against published known answers (FIPS 180's examples, RFC 4231),
// against Python's hashlib and hmac over every length up to three blocks (a vectors file) and
// over random inputs at test time, and fed in pieces cut anywhere.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "scramble/hmac.h"
#include "scramble/sha256.h"
#include "vector_file.h"

namespace {

// Each char becomes one byte, so the literals below are hashed as their character bytes.
std::vector<std::uint8_t> bytes_of(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string sha256_hex(const std::vector<std::uint8_t>& message)
{
    // The digest is written in one call over the whole message, then turned to hex for comparison
    // with the expected strings.
    std::uint8_t digest[SHA256_SIZE];
    sha256(message.data(), message.size(), digest);
    return hex_of(digest, sizeof digest);
}

std::string hmac_hex(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& message)
{
    std::uint8_t digest[HMAC_SHA256_SIZE];
    hmac_sha256(key.data(), key.size(), message.data(), message.size(), digest);
    return hex_of(digest, sizeof digest);
}

// The message of the sweep file: (7i + 1) mod 256; its keys: (13i + 5) mod 256.
std::vector<std::uint8_t> sweep_bytes(std::size_t count, unsigned step, unsigned start)
{
    // Masking to eight bits wraps the sequence: with step 7 and start 1, byte 37 is 7 × 37 + 1 =
    // 260, stored as 4.
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * step + start) & 0xFFU);
    }
    return bytes;
}

TEST(Sha256, Fips180Examples)
{
    // FIPS 180-2, appendix B (and NIST's example values for FIPS 180-4): one block, two blocks,
    // the 896-bit message, and a million 'a'.
    const struct {
        const char* name;
        std::string message;
        const char* digest;
    } cases[] = {
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896 bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"a million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sha256_hex(bytes_of(c.message)), c.digest);
    }

    // The million, fed as the FIPS example describes it: a thousand pieces of a thousand.
    Sha256 hash;
    sha256_begin(&hash);
    const std::vector<std::uint8_t> thousand(1000, 'a');
    for (int i = 0; i < 1000; ++i) {
        sha256_add(&hash, thousand.data(), thousand.size());
    }
    std::uint8_t digest[SHA256_SIZE];
    sha256_end(&hash, digest);
    EXPECT_EQ(hex_of(digest, sizeof digest), cases[3].digest);
}

TEST(HmacSha256, Rfc4231TestCases)
{
    const std::vector<VectorLine> vectors = read_vector_file("hmac-sha256-rfc4231.txt");
    // Exactly seven lines, so a file that lost or gained a case fails here rather than quietly
    // testing less.
    ASSERT_EQ(vectors.size(), 7U) << "hmac-sha256-rfc4231.txt holds the RFC's seven cases";
    for (const VectorLine& vector : vectors) {
        SCOPED_TRACE("RFC 4231 test case " + vector.fields.at("case"));
        std::vector<std::uint8_t> key, data, mac;
        ASSERT_TRUE(bytes_from_hex(vector.fields.at("key"), key));
        ASSERT_TRUE(bytes_from_hex(vector.fields.at("data"), data));
        ASSERT_TRUE(bytes_from_hex(vector.fields.at("mac"), mac));
        // One RFC case truncates its MAC to 16 bytes, so only that many leading bytes of the
        // 32-byte HMAC are compared, through the first 2 × size hex digits.
        ASSERT_TRUE(mac.size() == 16 || mac.size() == 32);
        EXPECT_EQ(hmac_hex(key, data).substr(0, 2 * mac.size()), hex_of(mac));
    }
}

TEST(Sha256, EveryLengthUpToThreeBlocksWholeAndCutAnywhere)
{
    int lengths = 0;
    for (const VectorLine& vector : read_vector_file("sha256-lengths.txt")) {
        // The file mixes length lines with key lines; this test reads only the length lines.
        if (vector.fields.count("length") == 0) {
            continue;
        }
        const std::size_t length = std::stoul(vector.fields.at("length"));
        const std::string& expected = vector.fields.at("sha256");
        const std::vector<std::uint8_t> message = sweep_bytes(length, 7, 1);
        EXPECT_EQ(sha256_hex(message), expected) << "length " << length;
        // In two pieces, cut at every place: the pending block is filled, compressed and carried
        // over the same way whatever the cut.
        for (std::size_t cut = 0; cut <= length; ++cut) {
            Sha256 hash;
            sha256_begin(&hash);
            // Cut 0 makes the first add empty and cut = length the second, so an empty add is
            // tested at both ends.
            sha256_add(&hash, message.data(), cut);
            sha256_add(&hash, message.data() + cut, length - cut);
            std::uint8_t digest[SHA256_SIZE];
            sha256_end(&hash, digest);
            // ASSERT ends the test at the first wrong cut, since one fault would otherwise fail
            // hundreds of cuts for every length.
            ASSERT_EQ(hex_of(digest, sizeof digest), expected) << "length " << length << " cut at " << cut;
        }
        ++lengths;
    }
    // Lengths 0 to 192 inclusive, three 64-byte blocks, make 193 lines.
    EXPECT_EQ(lengths, 193);
}

TEST(HmacSha256, EveryKeyLengthAroundTheBlock)
{
    // Keys shorter than a block are padded, a block long used as they are, longer ones hashed.
    const std::vector<std::uint8_t> message = sweep_bytes(100, 7, 1);
    int keys = 0;
    for (const VectorLine& vector : read_vector_file("sha256-lengths.txt")) {
        // Only key lines count here: their length field is named key and their expected MAC hmac.
        if (vector.fields.count("key") == 0) {
            continue;
        }
        const std::size_t length = std::stoul(vector.fields.at("key"));
        const std::vector<std::uint8_t> key = sweep_bytes(length, 13, 5);
        EXPECT_EQ(hmac_hex(key, message), vector.fields.at("hmac")) << "key of " << length << " bytes";

        HmacSha256 mac;
        hmac_sha256_begin(&mac, key.data(), key.size());
        // A split at 37 falls inside the first 64-byte block of the 100-byte message, so the
        // second add completes a pending block and then leaves a tail of 36.
        hmac_sha256_add(&mac, message.data(), 37);
        hmac_sha256_add(&mac, message.data() + 37, message.size() - 37);
        std::uint8_t digest[HMAC_SHA256_SIZE];
        hmac_sha256_end(&mac, digest);
        EXPECT_EQ(hex_of(digest, sizeof digest), vector.fields.at("hmac")) << "in pieces, key of " << length;
        ++keys;
    }
    // The count must equal the number of key lines, so a file cut short fails here.
    EXPECT_EQ(keys, 131);
}

// Random keys and messages, hashed here and by Python's hashlib and hmac at test time.
TEST(Sha256, AgreesWithPythonOnRandomInputs)
{
    // A fixed seed gives the same 300 inputs on every run, so a failure reproduces.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> byte(0, 255);
    // Messages reach 1100 bytes, past 17 blocks, and keys reach 200 bytes, past the 64-byte block,
    // so long keys that must be hashed are covered too.
    std::uniform_int_distribution<std::size_t> message_length(0, 1100);
    std::uniform_int_distribution<std::size_t> key_length(0, 200);
    struct Input {
        std::vector<std::uint8_t> key;
        std::vector<std::uint8_t> message;
    };
    std::vector<Input> inputs(300);
    // The process id keeps concurrent runs of this test from sharing one file.
    const std::string file = testing::TempDir() + "tarnquist-sha256-" + std::to_string(getpid()) + ".txt";
    std::FILE* out = std::fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    for (Input& input : inputs) {
        input.key.resize(key_length(random));
        input.message.resize(message_length(random));
        for (std::uint8_t& b : input.key) {
            b = static_cast<std::uint8_t>(byte(random));
        }
        for (std::uint8_t& b : input.message) {
            b = static_cast<std::uint8_t>(byte(random));
        }
        // "-" for an empty field, which Python's split would otherwise lose.
        std::fprintf(out, "%s %s\n", input.key.empty() ? "-" : hex_of(input.key).c_str(),
                     input.message.empty() ? "-" : hex_of(input.message).c_str());
    }
    // The file is closed before Python reads it, so every line has been flushed.
    std::fclose(out);

    const std::string script =
        "import hashlib, hmac, sys\n"
        "for line in open(sys.argv[1]):\n"
        "    key, message = (bytes.fromhex(f) if f != '-' else b'' for f in line.split())\n"
        "    print(hashlib.sha256(message).hexdigest(), hmac.new(key, message, hashlib.sha256).hexdigest())\n";
    // The script goes inside double quotes and uses only single quotes itself; 2>&1 puts Python's
    // errors into answers, which the assertion below prints.
    const std::string command = "python3 -c \"" + script + "\" '" + file + "' 2>&1";
    std::FILE* python = popen(command.c_str(), "r");
    ASSERT_NE(python, nullptr);
    std::string answers;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, python)) > 0;) {
        answers.append(chunk, got);
    }
    const int status = pclose(python);
    // The file is removed before any skip or assertion can end the test, so none is left behind.
    std::remove(file.c_str());
    // The shell exits with 127 when it cannot find the command, which here means python3 is
    // absent.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        GTEST_SKIP() << "python3 is not installed: no independent SHA-256 to compare with";
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << answers;

    // Python prints one line per input, in input order, with the SHA-256 and HMAC hex joined by
    // one space, which the comparison below rebuilds.
    std::size_t at = 0;
    for (const Input& input : inputs) {
        const std::size_t end = answers.find('\n', at);
        // If Python gave fewer lines than there are inputs, find returns npos, and the assertion
        // stops before substr reads past the answers.
        ASSERT_NE(end, std::string::npos) << "python3 answered fewer lines than it was given";
        const std::string line = answers.substr(at, end - at);
        at = end + 1;
        EXPECT_EQ(line, sha256_hex(input.message) + " " + hmac_hex(input.key, input.message))
            << "key " << hex_of(input.key) << ", message of " << input.message.size() << " bytes";
    }
}

}  // namespace
