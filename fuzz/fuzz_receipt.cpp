// The receipt parser, which faces the network: a licence server reads what its clients send.
// The first byte chooses how the rest is used:
//   even: the rest is the text itself, whatever its bytes;
//   odd:  the rest is a receipt's bytes, sent as "tqr1." and their Base64url text with a correct
//         check after them, so that the fields behind the check are reached on every input.
// Either way: a text the parser takes is the one text its receipt writes (every receipt has one
// text, blanks around it aside); the library's tarnquist_match agrees with the parser, and a
// receipt compared with itself keeps every component. For the second way, the parser's verdict
// is held against a model of the fields' rules written here from docs/receipt.md.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "receipt/base64url.h"
#include "receipt/receipt.h"
#include "scramble/sha256.h"
#include "tarnquist/tarnquist.h"

namespace {

std::string with_check(const std::string& bytes)
{
    std::string checked = bytes;
    Sha256 hash;
    sha256_begin(&hash);
    sha256_add(&hash, reinterpret_cast<const std::uint8_t*>(RECEIPT_PREFIX), RECEIPT_PREFIX_LENGTH);
    sha256_add(&hash, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::uint8_t digest[SHA256_SIZE];
    sha256_end(&hash, digest);
    checked.append(reinterpret_cast<const char*>(digest), RECEIPT_CHECK_SIZE);
    std::string text(base64url_length(checked.size()), '\0');
    base64url_encode(reinterpret_cast<const std::uint8_t*>(checked.data()), checked.size(), text.data());
    return RECEIPT_PREFIX + text;
}

// The fields' rules, for bytes whose check is right: the fault the parser must give.
ReceiptFault model_fault(const std::string& bytes)
{
    const std::size_t count = bytes.size() + RECEIPT_CHECK_SIZE;
    if (count > RECEIPT_MAX_BYTES) {
        return ReceiptFault::too_long;  // the text is longer than any receipt, or decodes to more bytes
    }
    if (count < 3 + 4 + 16 + 4) {
        return ReceiptFault::size;
    }
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    if (byte(0) != 2 && byte(0) != 4 && byte(0) != 12) {
        return ReceiptFault::flags;
    }
    if ((byte(1) & ~3U) != 0) {
        return ReceiptFault::present;
    }
    if (byte(2) > 40) {
        return ReceiptFault::adapter_count;
    }
    const std::size_t digests = (byte(1) & 1U) + ((byte(1) >> 1) & 1U) + byte(2);
    if (count != 3 + 4 + 16 + 8 * digests + 4) {
        return ReceiptFault::size;
    }
    const std::size_t first_adapter = 3 + 4 + 16 + 8 * (digests - byte(2));
    for (std::size_t i = 1; i < byte(2); ++i) {
        if (bytes.compare(first_adapter + 8 * i, 8, bytes, first_adapter + 8 * (i - 1), 8) <= 0) {
            return ReceiptFault::adapter_order;
        }
    }
    if (byte(0) == 12 && bytes.compare(7, 8, std::string(8, '\0')) != 0) {
        return ReceiptFault::random_first;
    }
    return ReceiptFault::none;
}

int library_status(ReceiptFault fault)
{
    return fault == ReceiptFault::none ? TARNQUIST_OK : fault == ReceiptFault::check ? TARNQUIST_E_CHECK
                                                                                     : TARNQUIST_E_MALFORMED;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const bool checked = (input.byte() & 1U) != 0;
    const std::string rest = input.rest();
    const std::string text = checked ? with_check(rest) : rest;
    // The parser reads a terminated text: the input's bytes up to its first zero.
    const std::string terminated = text.substr(0, text.find('\0'));

    Receipt receipt;
    const ReceiptFault fault = parse_receipt(terminated.c_str(), &receipt);
    if (checked && terminated == text) {
        const ReceiptFault expected = model_fault(rest);
        if (fault != expected) {
            fuzz_failure("fault of checked bytes", std::to_string(static_cast<int>(fault)),
                         std::to_string(static_cast<int>(expected)));
        }
    }

    if (fault == ReceiptFault::none) {
        char written[RECEIPT_TEXT_SIZE];
        if (write_receipt(receipt, written, sizeof written) > sizeof written) {
            fuzz_failure("a parsed receipt does not fit RECEIPT_TEXT_SIZE", "", "");
        }
        const std::size_t start = terminated.find_first_not_of(" \t\r\n");
        const std::size_t end = terminated.find_last_not_of(" \t\r\n");
        fuzz_expect_equal("the text of the parsed receipt", written, terminated.substr(start, end - start + 1));
    }

    tarnquist_policy policy{TARNQUIST_POLICY_EXACT, 0};
    tarnquist_match_result result{};
    result.size = sizeof result;
    const int status = tarnquist_match(terminated.c_str(), terminated.c_str(), &policy, &result);
    if (status != library_status(fault) || (status < 0 && result.faulty != TARNQUIST_FAULT_OLD)) {
        fuzz_failure("tarnquist_match's status", std::to_string(status), std::to_string(library_status(fault)));
    }
    if (status == TARNQUIST_OK) {
        const int held = (receipt.has_processor ? 1 : 0) + (receipt.has_disk ? 1 : 0) +
                         static_cast<int>(receipt.adapter_count);
        const unsigned parts = (receipt.flags & 8U) != 0 ? TARNQUIST_MATCH_SECOND
                                                         : TARNQUIST_MATCH_FIRST | TARNQUIST_MATCH_SECOND;
        if (result.kept != held || result.added != 0 || result.removed != 0 || result.change_count != 0 ||
            result.parts != parts || result.accepted != ((receipt.flags & 8U) == 0 ? 1 : 0)) {
            fuzz_failure("a receipt compared with itself", std::to_string(result.kept), std::to_string(held));
        }
    }
    return 0;
}
