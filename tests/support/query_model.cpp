/*
 * Predicts how one adapter build's query ends by replaying the fake machine's script.
 * QuerySequence carries the allocation and query counts from build to build, so scripted failures
 * land on the same call as in the program. Each build starts over at 15000 bytes, while the counts
 * keep growing.
 */
#include "query_model.h"

QueryEnd model_adapter_query_end(const FakePlatform& machine, QuerySequence* sequence)
{
    sequence->size = 15000;  // each build starts with a block of its own size
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Each attempt takes a new block: with fail_heap_at 2, the second attempt ends the build
        // with no_memory.
        ++sequence->allocations;
        if (sequence->allocations == machine.fail_heap_at ||
            (machine.fail_heap_from != 0 && sequence->allocations >= machine.fail_heap_from)) {
            return QueryEnd::no_memory;
        }
        // A record is a few dozen bytes: any list of the tests fits the first block.
        const auto needed = static_cast<std::uint32_t>(machine.adapters.size() * 32);
        std::uint32_t result = 0;
        // A scripted 0 counts as no script. For example, results {111, 0} with two adapters and no
        // overflow_size retry with size 64, then end with records.
        if (sequence->queries < machine.query_results.size() && machine.query_results[sequence->queries] != 0) {
            result = machine.query_results[sequence->queries];
            if (result == 111) {
                sequence->size = machine.overflow_size != 0 ? machine.overflow_size : needed;
            }
        } else if (machine.adapters.empty()) {
            result = 232;
        } else if (needed > sequence->size) {
            result = 111;
            sequence->size = needed;
        }
        ++sequence->queries;
        if (result != 111) {
            if (result == 8 || result == 14) {
                return QueryEnd::no_memory;
            }
            return result == 0 ? QueryEnd::records : result == 232 ? QueryEnd::no_adapter : QueryEnd::failed;
        }
    }
    return QueryEnd::failed;
}

bool model_adapter_query(const FakePlatform& machine, QuerySequence* sequence)
{
    return model_adapter_query_end(machine, sequence) == QueryEnd::records;
}
