// The adapter producers over arbitrary adapter records from the fake platform: any number of
// records, addresses of any length, any reported length and type, descriptions of any length
// and code points, with scripted query results, heap failures and odd user names. Each list is
// held against a model of its rules, and every list must be a well-formed EntryList.
#include <cstring>
#include <string>
#include <vector>

#include "diag/diagnostic.h"
#include "fake_platform.h"
#include "query_model.h"
#include "fuzz_support.h"
#include "identity/dispatcher.h"
#include "identity/producers.h"

namespace {

constexpr std::size_t MAX_ADAPTERS = 64;
const char* const KEYWORDS[] = {"bluetooth", "tunnel", "vpn", "remote ndis", "rndis", "juniper", "dynadock"};
const std::uint32_t QUERY_RESULTS[] = {0, 111, 232, 31, 50};

std::uint32_t address_length(const FakeAdapter& a)
{
    return a.reported_length != UINT32_MAX ? a.reported_length : static_cast<std::uint32_t>(a.address.size());
}

std::string model_entry(const FakeAdapter& a)
{
    std::uint8_t address[8] = {};
    for (std::size_t i = 0; i < 8 && i < a.address.size(); ++i) {
        address[i] = a.address[i];
    }
    return model_address_entry(address);
}

bool model_excluded(const std::wstring& description)
{
    std::string text;
    for (const wchar_t c : description) {
        if (c == L'\0' || static_cast<std::uint32_t>(c) > 0xFF || text.size() == 511) {
            break;
        }
        text += c >= L'A' && c <= L'Z' ? static_cast<char>(c - L'A' + L'a') : static_cast<char>(c);
    }
    for (const char* keyword : KEYWORDS) {
        if (text.find(keyword) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The adapter query of one build: at most four attempts, each with a block of its own.
std::string count_text(int count)
{
    char text[12];  // any int, sign included
    std::snprintf(text, sizeof text, "%02d", count);
    return text;
}

// The text a build must return, or "(null)".
std::string model_adapter_list(const FakePlatform& m, const std::string& head, QuerySequence* s)
{
    if (!model_adapter_query(m, s)) {
        return "(null)";
    }
    std::string work = head;
    int count = 2;
    for (const FakeAdapter& a : m.adapters) {
        if (address_length(a) < 6 || (a.type != 6 && a.type != 71)) {
            continue;
        }
        const std::string entry = model_entry(a);
        if (work.find(entry) != std::string::npos) {
            continue;
        }
        if (count == 42) {
            break;
        }
        work += entry;
        ++count;
    }
    return count == 2 ? "(null)" : count_text(count) + work;
}

std::string model_filtered_list(const FakePlatform& m, const std::string& head, QuerySequence* s)
{
    if (!model_adapter_query(m, s)) {
        return "(null)";
    }
    bool ethernet = false;
    bool wireless = false;
    for (const FakeAdapter& a : m.adapters) {
        if (!model_excluded(a.description) && address_length(a) >= 6) {
            ethernet = ethernet || a.type == 6;
            wireless = wireless || a.type == 71;
        }
    }
    const std::uint32_t chosen = ethernet ? 6 : (wireless ? 71 : 0);
    for (const FakeAdapter& a : m.adapters) {
        if (model_excluded(a.description) || address_length(a) < 6 || a.type != chosen) {
            continue;
        }
        const std::string entry = model_entry(a);
        if (head.find(entry) == std::string::npos) {
            return "03" + head + entry;
        }
    }
    return "(null)";
}

std::string text_of(const char* list)
{
    return list == nullptr ? "(null)" : list;
}

// What every EntryList is: two digits, that many entries of twelve characters, at most 511.
void check_entry_list(const char* what, const char* list)
{
    if (list == nullptr) {
        return;
    }
    const std::size_t length = std::strlen(list);
    const bool digits = length >= 2 && list[0] >= '0' && list[0] <= '9' && list[1] >= '0' && list[1] <= '9';
    const std::size_t count = digits ? static_cast<std::size_t>((list[0] - '0') * 10 + (list[1] - '0')) : 0;
    if (!digits || length > 511 || count < 3 || length != 2 + 12 * count) {
        fuzz_failure(what, list, "an EntryList of at least three entries, at most 511 characters");
    }
}

// A stored list gives its source text; a failed one is built again by the request, which may
// now succeed (a scripted query result is used up), so either text is right then.
void check_source_text(IdentitySourceId source, bool stored)
{
    const IdentityRequest request{source, 0, IDREQ_BY_SOURCE};
    quiet_begin();
    const std::string text = query_identity_source(&request);
    quiet_end();
    const bool hex = text.size() == 12 && text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
    if (!hex && (stored || !text.empty())) {
        fuzz_failure("source text", text, stored ? "twelve hexadecimal digits" : "empty or twelve digits");
    }
}

FakeAdapter read_adapter(FuzzInput& input)
{
    FakeAdapter a;
    const std::uint8_t type = input.byte();
    a.type = type % 4 == 0 ? 6 : (type % 4 == 1 ? 71 : (type % 4 == 2 ? 24 : type));
    const std::string address = input.bytes(input.byte() % 24);
    a.address.assign(address.begin(), address.end());
    const std::uint8_t reported = input.byte();
    a.reported_length = reported % 4 == 0 ? input.word() : (reported % 4 == 1 ? 6 : UINT32_MAX);
    // Description: bytes as code points, 0xFF followed by a word for any other value; a long
    // one is repeated past the 511 characters that are read.
    const std::uint8_t length = input.byte();
    for (std::uint8_t i = 0; i < length && input.remaining() > 0; ++i) {
        const std::uint8_t c = input.byte();
        a.description += c == 0xFF ? static_cast<wchar_t>(input.word()) : static_cast<wchar_t>(c);
    }
    if (length == 0xFE) {
        const std::wstring piece = a.description;
        for (int i = 0; i < 8; ++i) {
            a.description += piece;
        }
    }
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    reset_fake_platform();
    FakePlatform& m = fake_platform();

    const std::uint8_t flags = input.byte();
    m.user_fails = (flags & 1U) != 0;
    m.fail_heap_at = (flags >> 2) & 3U;
    const std::uint8_t name_length = input.byte();
    m.user_name = name_length == 0xFF ? std::string(600, 'n') : input.bytes(name_length % 40);
    m.cpuid[1] = {input.word(), 0, 0, 0};
    if ((flags & 2U) != 0) {
        m.cpuid[0x80000000U] = {input.word(), 0, 0, 0};
        for (std::uint32_t leaf = 0x80000002U; leaf <= 0x80000004U; ++leaf) {
            m.cpuid[leaf] = {input.word(), input.word(), input.word(), input.word()};
        }
    }
    for (std::uint8_t results = input.byte() % 6; results > 0; --results) {
        m.query_results.push_back(QUERY_RESULTS[input.byte() % 5]);
    }
    m.overflow_size = (flags & 16U) != 0 ? 1 : 0;
    if ((flags & 32U) != 0) {
        m.error_texts[31] = "A device attached to the system is not functioning.\r\n";
        m.error_texts[111] = "\x01\x80 too small\r\n";
    }
    const std::size_t adapters = input.byte() % MAX_ADAPTERS;
    for (std::size_t i = 0; i < adapters && input.remaining() > 0; ++i) {
        m.adapters.push_back(read_adapter(input));
    }
    set_disk_serial("WD-WCC4N1234567");
    reset_identity_sources();
    diagnostic_level = (flags & 64U) != 0 ? 3 : 0;

    // The model's head: the user and processor entries that every list begins with.
    const std::string full_name = m.user_name;
    const bool name_given = !m.user_fails && full_name.size() + 1 <= 512;
    std::uint32_t processor = m.cpuid[1][0];
    if (m.cpuid.count(0x80000000U) != 0 && m.cpuid[0x80000000U][0] >= 0x80000004U) {
        for (std::uint32_t leaf = 0x80000002U; leaf <= 0x80000004U; ++leaf) {
            for (const std::uint32_t word : m.cpuid[leaf]) {
                processor ^= word;
            }
        }
    }
    const std::string head = model_user_entry(name_given, full_name) + model_processor_entry(processor);
    QuerySequence sequence;
    const std::string expected_adapters = model_adapter_list(m, head, &sequence);
    const std::string expected_filtered = model_filtered_list(m, head, &sequence);

    quiet_begin();
    const char* adapter_list = build_adapter_list();
    const char* filtered_list = build_filtered_adapter_list();
    const char* host = build_host_composite();
    quiet_end();
    check_entry_list("adapter list", adapter_list);
    fuzz_expect_equal("adapter list", text_of(adapter_list), expected_adapters);
    check_entry_list("filtered list", filtered_list);
    fuzz_expect_equal("filtered list", text_of(filtered_list), expected_filtered);
    check_entry_list("host composite", host);
    fuzz_expect_equal("host composite", text_of(host), "03" + head + "WCC4N1234567");

    // Through the dispatcher, from the stored lists.
    check_source_text(SOURCE_ADAPTERS, adapter_list != nullptr);
    check_source_text(SOURCE_FILTERED_ADAPTERS, filtered_list != nullptr);
    check_source_text(SOURCE_HOST, true);

    // Every block and text taken is given back.
    const int blocks = m.heap_allocs - (m.fail_heap_at != 0 && m.heap_allocs >= m.fail_heap_at ? 1 : 0);
    if (blocks != m.heap_frees || m.error_texts_given != m.error_texts_freed) {
        fuzz_failure("blocks given and released", std::to_string(blocks), std::to_string(m.heap_frees));
    }
    return 0;
}
