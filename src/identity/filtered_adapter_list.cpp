// The filtered adapter source: the user, the processor and the address of one adapter, the
// first of the preferred type (Ethernet when there is an eligible one, wireless otherwise)
// whose description names none of the excluded kinds of device.
#include <cstring>

#include "diag/diagnostic.h"
#include "identity/entry_list.h"
#include "identity/identity_literals.h"
#include "identity/producers.h"
#include "identity/trace.h"

namespace {

char stored_list[STORED_LIST_SIZE];
char work_list[WORK_LIST_SIZE];
bool build_failed;

const AdapterSourceLiterals SOURCE_LITERALS = {
    filtered_literals::USER_ENTRY_FORMAT,           filtered_literals::PROCESSOR_ENTRY_FORMAT,
    filtered_literals::ADAPTER_BUFFER_FAILURE_TEXT, filtered_literals::ADAPTER_QUERY_FAILURE_FORMAT,
    filtered_literals::ADAPTER_NO_DATA_TEXT,
};
char description[512];

// Bluetooth, tunnel, VPN and remote-NDIS adapters come and go with the user's connections,
// so their addresses would make the identifier unstable.
constexpr const char* EXCLUDED_DESCRIPTION_KEYWORDS[] = {
    "bluetooth", "tunnel", "vpn", "remote ndis", "rndis", "juniper", "dynadock",
};

char fold_ascii_case(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The 8-bit copy of a description, in lower case (ASCII letters only), ends before its first
// character above code 255. The keywords are in lower case, so a plain search of the copy
// finds them in any case.
void copy_description(const wchar_t* wide)
{
    std::size_t length = 0;
    if (wide != nullptr) {
        while (length < sizeof description - 1 && wide[length] != L'\0' &&
               static_cast<std::uint32_t>(wide[length]) <= 0xFF) {
            description[length] = fold_ascii_case(static_cast<char>(static_cast<unsigned char>(wide[length])));
            ++length;
        }
    }
    description[length] = '\0';
}

bool is_excluded(const AdapterView& adapter)
{
    copy_description(adapter.description);
    for (const char* keyword : EXCLUDED_DESCRIPTION_KEYWORDS) {
        if (std::strstr(description, keyword) != nullptr) {
            return true;
        }
    }
    return false;
}

std::uint32_t choose_type(const void* block)
{
    bool ethernet = false;
    bool wireless = false;
    for (const void* record = platform_first_adapter(block); record != nullptr;) {
        AdapterView adapter;
        platform_read_adapter(record, &adapter);
        record = adapter.next;
        if (is_excluded(adapter) || adapter.address_length < 6) {
            continue;
        }
        ethernet = ethernet || adapter.type == ADAPTER_TYPE_ETHERNET;
        wireless = wireless || adapter.type == ADAPTER_TYPE_WIRELESS;
    }
    if (ethernet) {
        return ADAPTER_TYPE_ETHERNET;
    }
    return wireless ? ADAPTER_TYPE_WIRELESS : 0;
}

// Trace of an adapter that the second pass leaves out, with the first reason that applies in
// the pass's own order: a keyword, a short address, then a type other than the chosen one.
void trace_skipped(const AdapterView& adapter)
{
    if (!tracing()) {
        return;
    }
    copy_description(adapter.description);
    for (const char* keyword : EXCLUDED_DESCRIPTION_KEYWORDS) {
        if (std::strstr(description, keyword) != nullptr) {
            trace_adapter(TRACE_FILTERED_ADAPTER, adapter, TRACE_KEYWORD, keyword);
            return;
        }
    }
    if (adapter.address_length < 6) {
        trace_adapter(TRACE_FILTERED_ADAPTER, adapter, TRACE_SHORT_ADDRESS);
    } else {
        trace_adapter(TRACE_FILTERED_ADAPTER, adapter, TRACE_NOT_CHOSEN_TYPE);
    }
}

// With no chosen type the second pass reads no record; the trace still tells why each was left.
void trace_all_skipped(const void* block)
{
    if (!tracing()) {
        return;
    }
    for (const void* record = platform_first_adapter(block); record != nullptr;) {
        AdapterView adapter;
        platform_read_adapter(record, &adapter);
        record = adapter.next;
        trace_skipped(adapter);
    }
}

}  // namespace

void clear_filtered_adapter_list()
{
    stored_list[0] = '\0';
    build_failed = false;
}

bool filtered_adapter_list_failed() { return build_failed; }

const char* build_filtered_adapter_list()
{
    if (stored_list[0] != '\0') {
        return stored_list;
    }
    AdapterQuery query;
    build_failed = false;
    if (begin_adapter_build(work_list, &query, SOURCE_LITERALS) == 0) {
        build_failed = true;
        return nullptr;
    }
    // The adapter source read the adapters a moment ago; a query that fails now is no machine
    // without adapters.
    build_failed = query.result != ADAPTER_QUERY_OK && query.result != ADAPTER_QUERY_NO_DATA;
    int count = 2;
    if (query.result == ADAPTER_QUERY_OK) {
        const std::uint32_t chosen_type = choose_type(query.block);
        trace_chosen_type(chosen_type);
        if (chosen_type == 0) {
            trace_all_skipped(query.block);
        }
        for (const void* record = platform_first_adapter(query.block); record != nullptr && chosen_type != 0;) {
            AdapterView adapter;
            platform_read_adapter(record, &adapter);
            record = adapter.next;
            if (is_excluded(adapter) || adapter.address_length < 6 || adapter.type != chosen_type) {
                trace_skipped(adapter);
                continue;
            }
            char entry[32];
            format_address_entry(adapter.address, filtered_literals::ADDRESS_ENTRY_FORMAT, entry);
            if (std::strstr(work_list, entry) != nullptr) {
                trace_adapter(TRACE_FILTERED_ADAPTER, adapter, TRACE_DUPLICATE);
                continue;
            }
            append_to_work_list(work_list, entry);
            trace_adapter(TRACE_FILTERED_CHOICE, adapter, TRACE_CHOSEN);
            count = 3;
            break;
        }
    }
    release_adapter_query(&query);

    if (count != 3) {
        trace_text(TRACE_FILTERED_CHOICE, "filtered source: no adapter chosen");
        char message[40];
        unscramble_literal(filtered_literals::NO_ADAPTER_ADDRESS_TEXT, message);
        report_diagnostic(2018, message);
        return nullptr;
    }
    write_entry_list(stored_list, count, work_list);
    return stored_list;
}
