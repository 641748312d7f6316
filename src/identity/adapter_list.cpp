// The adapter source: the user, the processor and the address of every Ethernet and wireless
// adapter, each address once, in the system's order.
#include <cstring>

#include "diag/diagnostic.h"
#include "identity/entry_list.h"
#include "identity/identity_literals.h"
#include "identity/producers.h"
#include "identity/trace.h"

namespace {

// Result of the last successful build. An empty first character means nothing is cached, so a
// failed build is tried again on the next call.
char stored_list[STORED_LIST_SIZE];
// The entries are gathered here before they are written into stored_list with their count; each
// address entry is searched for in it.
char work_list[WORK_LIST_SIZE];
// Set only when the heap gave no block, the processor could not be identified, or the query failed
// for lack of memory. A build that found no address leaves it false.
bool build_failed;

const AdapterSourceLiterals SOURCE_LITERALS = {
    adapter_literals::USER_ENTRY_FORMAT,           adapter_literals::PROCESSOR_ENTRY_FORMAT,
    adapter_literals::ADAPTER_BUFFER_FAILURE_TEXT, adapter_literals::ADAPTER_QUERY_FAILURE_FORMAT,
    adapter_literals::ADAPTER_NO_DATA_TEXT,
};

void report_no_address()
{
    char message[40];
    unscramble_literal(adapter_literals::NO_ADAPTER_ADDRESS_TEXT, message);
    report_diagnostic(2020, message);
}

}  // namespace

void clear_adapter_list()
{
    stored_list[0] = '\0';
    build_failed = false;
}

bool adapter_list_failed() { return build_failed; }

const char* build_adapter_list()
{
    // A cached list is returned without asking the system again; clear_adapter_list forces a new
    // build.
    if (stored_list[0] != '\0') {
        return stored_list;
    }
    AdapterQuery query;
    build_failed = false;
    if (begin_adapter_build(work_list, &query, SOURCE_LITERALS) == 0) {
        build_failed = true;
        return nullptr;
    }
    if (query.result != ADAPTER_QUERY_OK) {
        // Only a no-memory result marks the build as failed. begin_adapter_build has already
        // reported other query errors, and they end here as "no address".
        build_failed = platform_is_no_memory(query.result);
        release_adapter_query(&query);
        report_no_address();
        return nullptr;
    }

    // Counts the user and processor entries already in the work list.
    int count = 2;
    for (const void* record = platform_first_adapter(query.block); record != nullptr;) {
        AdapterView adapter;
        platform_read_adapter(record, &adapter);
        record = adapter.next;
        // An entry needs six address bytes.
        if (adapter.address_length < 6) {
            trace_adapter(TRACE_ADAPTER, adapter, TRACE_SHORT_ADDRESS);
            continue;
        }
        if (adapter.type != ADAPTER_TYPE_ETHERNET && adapter.type != ADAPTER_TYPE_WIRELESS) {
            trace_adapter(TRACE_ADAPTER, adapter, TRACE_OTHER_TYPE);
            continue;
        }
        char entry[32];
        format_address_entry(adapter.address, adapter_literals::ADDRESS_ENTRY_FORMAT, entry);
        // The search runs over the whole list, user and processor entries included, as the
        // identifiers already handed out were made that way.
        if (std::strstr(work_list, entry) != nullptr) {
            trace_adapter(TRACE_ADAPTER, adapter, TRACE_DUPLICATE);
            continue;
        }
        // With the user and processor entries, this stops at 40 addresses; adapters after that are
        // not read.
        if (count == MAX_LIST_ENTRIES) {
            trace_adapter(TRACE_ADAPTER, adapter, TRACE_LIST_FULL);
            break;
        }
        append_to_work_list(work_list, entry);
        trace_adapter(TRACE_ADAPTER, adapter, TRACE_TAKEN);
        ++count;
    }
    release_adapter_query(&query);

    // No adapter was taken, so no list is stored and the cache stays empty.
    if (count == 2) {
        report_no_address();
        return nullptr;
    }
    write_entry_list(stored_list, count, work_list);
    return stored_list;
}
