#pragma once
// The single entry point for identity sources: picks the producer, folds its entries into six
// bytes and formats them as the source text.

#include <cstdint>

using IdentitySourceId = std::int32_t;
constexpr IdentitySourceId SOURCE_ADAPTERS = 9001;
constexpr IdentitySourceId SOURCE_FILTERED_ADAPTERS = 9002;
constexpr IdentitySourceId SOURCE_HOST = 9003;

constexpr std::uint32_t IDREQ_BY_SOURCE = 8;   // producer by source_id; user entry not folded
constexpr std::uint32_t IDREQ_SKIP_FIRST = 1;  // without 8: adapter list, user entry not folded

struct IdentityRequest {
    std::int32_t source_id;
    std::uint32_t reserved;
    std::uint32_t flags;
};

constexpr std::size_t SOURCE_TEXT_SIZE = 512;

// Returns the source text of the request (null request: the adapter list, all entries folded).
// Never null; empty when the producer failed. Valid until the next request.
const char* query_identity_source(const IdentityRequest* request);

// The source text of the last request, as query_identity_source returned it (never null).
const char* last_source_text();

// Empties the three producers' cached lists so that each is built again on its next request.
void reset_identity_sources();

// Folds count entries of 12 characters, the first at text + skip, into accumulator. Characters
// at or past the text's terminator count as absent.
void fold_entry_list(const char* text, int skip, int count, std::uint8_t accumulator[6]);
