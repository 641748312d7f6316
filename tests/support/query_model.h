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

// Whether the next adapter build's query (at most four attempts, each with a block of its own)
// ends with the records: false when the heap gives no block, the query fails, or it asks for a
// larger block four times.
bool model_adapter_query(const FakePlatform& machine, QuerySequence* sequence);
