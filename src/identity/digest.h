#pragma once
// A source's digest: its source text scrambled, Base64-encoded and poured into a group format.

#include <cstddef>

#include "identity/dispatcher.h"

constexpr std::size_t DIGEST_SIZE = 512;

// Writes the digest of source into that source's buffer and returns the buffer. An empty
// digest (first character the terminator) means the source is unavailable. Any id other than
// the three sources uses the first buffer and format.
char* make_identity_digest(IdentitySourceId source);
