#pragma once
// What the fake machine's adapter query will answer, worked out from its script without running
// the program: the tests and fuzz targets that predict a producer's outcome share it.

#include <cstddef>
#include <cstdint>

#include "fake_platform.h"

// The heap allocations and queries made so far in one run, carried from build to build.
struct QuerySequence {
    int allocations = 0;
    std::size_t queries = 0;
    std::uint32_t size = 0;
};

// How the next adapter build's query (at most four attempts, each with a block of its own) ends:
// with the records; with the system's word that there is no adapter; for want of memory (no block
// from the heap, or the system's "not enough memory"); or failed (another error, or a larger block
// asked for four times).
enum class QueryEnd { records, no_adapter, no_memory, failed };
QueryEnd model_adapter_query_end(const FakePlatform& machine, QuerySequence* sequence);

// Whether it ends with the records.
bool model_adapter_query(const FakePlatform& machine, QuerySequence* sequence);
