/*
 * Turns one computation's identifier into a vendor-keyed HMAC-SHA-256 printed as the prefix and 64
 * lower-case hex digits. make_app_id picks the first part by FLAG_RANDOM_FIRST and the second by
 * FLAG_SECOND_FILTERED, then feeds the domain, the flags byte and each part with its length into
 * one MAC, so equal inputs give equal ids under one key.
 */
#include "receipt/app_id.h"

#include <cstring>

#include "format/identifier.h"
#include "format/line.h"
#include "scramble/hmac.h"

namespace {

// The one-byte length in front of each part keeps the parts' boundary in the message: "ab" then
// "c" hashes apart from "a" then "bc".
void add_text(HmacSha256* mac, const char* text, std::size_t length)
{
    const auto size = static_cast<std::uint8_t>(length);
    hmac_sha256_add(mac, &size, 1);
    hmac_sha256_add(mac, reinterpret_cast<const std::uint8_t*>(text), length);
}

}  // namespace

bool make_app_id(const std::uint8_t* key, std::size_t key_size, const ComputeResult& computed, char out[APP_ID_SIZE])
{
    const ComputerIdOutcome& outcome = computed.outcome;
    // Returns before out is touched, so a caller's buffer stays as it was when there is no
    // identifier.
    if (!computed.started || computed.identifier == nullptr || outcome.flags == 0) {
        return false;
    }
    const bool random = (outcome.flags & FLAG_RANDOM_FIRST) != 0;
    const char* first = random ? computed.identifier : outcome.adapters.source_text;
    // The random group is read from the printed identifier, which goes on past it, so its length
    // is fixed rather than measured.
    const std::size_t first_length = random ? PART_LENGTH : std::strlen(first);
    const char* second = (outcome.flags & FLAG_SECOND_FILTERED) != 0 ? outcome.filtered.source_text
                                                                     : outcome.host.source_text;

    HmacSha256 mac;
    hmac_sha256_begin(&mac, key, key_size);
    // sizeof counts the terminator, so the domain's closing zero byte is part of the message.
    hmac_sha256_add(&mac, reinterpret_cast<const std::uint8_t*>(APP_ID_DOMAIN), sizeof APP_ID_DOMAIN);
    const auto flags = static_cast<std::uint8_t>(outcome.flags);
    hmac_sha256_add(&mac, &flags, 1);
    add_text(&mac, first, first_length);
    add_text(&mac, second, std::strlen(second));
    std::uint8_t digest[HMAC_SHA256_SIZE];
    hmac_sha256_end(&mac, digest);

    constexpr char DIGITS[] = "0123456789abcdef";
    std::memcpy(out, APP_ID_PREFIX, sizeof APP_ID_PREFIX - 1);
    char* hex = out + sizeof APP_ID_PREFIX - 1;
    // Two digits per byte, high half first: 0xA7 gives "a7".
    for (std::size_t i = 0; i < sizeof digest; ++i) {
        hex[2 * i] = DIGITS[digest[i] >> 4];
        hex[2 * i + 1] = DIGITS[digest[i] & 0x0FU];
    }
    out[APP_ID_LENGTH] = '\0';
    return true;
}
