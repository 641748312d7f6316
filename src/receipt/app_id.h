#pragma once
// The identifier for one vendor: HMAC-SHA-256 under the vendor's key over what the Computer ID is
// made of before it is scrambled, so that it is equal exactly when the Computer ID is, while two
// vendors' identifiers of one machine share nothing and neither can be turned back.
//
// Its text is "tqa1-" and the 32 bytes of the HMAC as 64 lower-case hexadecimal digits. The
// message (docs/receipt.md):
//   "tarnquist-app-id/1" and its terminator
//   the identifier's source flags (1 byte: 2, 4 or 12)
//   the first part's length (1 byte) and text: the adapter source's text (the twelve
//     hexadecimal digits of its folded entries), or the random group as printed
//   the second part's length (1 byte) and text: the source text of the source it came from

#include <cstddef>

#include "driver/driver.h"

constexpr char APP_ID_PREFIX[] = "tqa1-";
constexpr char APP_ID_DOMAIN[] = "tarnquist-app-id/1";
constexpr std::size_t APP_ID_LENGTH = sizeof APP_ID_PREFIX - 1 + 64;
constexpr std::size_t APP_ID_SIZE = APP_ID_LENGTH + 1;

// Writes the app id of a computation's identifier under key into out, terminated. Returns false,
// writing nothing, when the computation formed no identifier.
bool make_app_id(const std::uint8_t* key, std::size_t key_size, const ComputeResult& computed,
                 char out[APP_ID_SIZE]);
