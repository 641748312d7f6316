// A faulting machine: every failure the fake platform can produce, alone and in pairs, in both
// modes. Each run must print the line that the rules prescribe for what still works (the failure
// line, a random group, or an identifier from the sources that are left), release whatever it
// took, and leak nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "query_model.h"
#include "line_shape.h"
#include "machines.h"
#include "program_run.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define TARNQUIST_LEAK_CHECK 1
#endif

namespace {

const std::string FAILURE_LINE = "ComputerID: Cannot get ComputerID\n";

// The machine every case starts from (the golden tests' office desktop, with random values of
// its own), and the parts of its identifier, pinned by the golden tests from the independent
// model in tests/reference/identifier.py.
void load_starting_machine()
{
    load_office_desktop();
    fake_platform().random_values = {1234, 5, 9998, 42};
}
const std::string ADAPTERS_PART = "Y5TT-Lvnk-pMQU-Zfnt";
const std::string FILTERED_PART = "Y5TT-Lvnk-pMQU-Zfnt";
const std::string HOST_PART = "YDpN-I4f0-6sGi-W9OY";
const std::string RANDOM_GROUP = "1234-0005-9998-0042";

struct Fault {
    const char* name;
    void (*apply)(FakePlatform& m);
};

FakeAdapter adapter(std::uint32_t type, std::vector<std::uint8_t> address, std::wstring description,
                    std::uint32_t reported_length = UINT32_MAX)
{
    FakeAdapter a;
    a.type = type;
    a.address = std::move(address);
    a.description = std::move(description);
    a.reported_length = reported_length;
    return a;
}

std::vector<std::uint8_t> answer_with_serial_at(std::uint32_t offset, std::size_t size, const std::string& bytes)
{
    std::vector<std::uint8_t> answer(size, 0);
    answer[0] = 40;
    for (std::size_t i = 0; i < 4; ++i) {
        answer[24 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
    }
    for (std::size_t i = 0; i < bytes.size() && offset + i < size; ++i) {
        answer[offset + i] = static_cast<std::uint8_t>(bytes[i]);
    }
    return answer;
}

const Fault FAULTS[] = {
    // Socket library and random generator
    {"socket start fails", [](FakePlatform& m) { m.socket_start_error = 10091; }},
    {"random generator fails", [](FakePlatform& m) { m.random_fails = true; }},
    // Heap, at each allocation that a run makes and from one on
    {"heap fails at allocation 1", [](FakePlatform& m) { m.fail_heap_at = 1; }},
    {"heap fails at allocation 2", [](FakePlatform& m) { m.fail_heap_at = 2; }},
    {"heap fails at allocation 3", [](FakePlatform& m) { m.fail_heap_at = 3; }},
    {"heap fails from allocation 1 on", [](FakePlatform& m) { m.fail_heap_from = 1; }},
    {"heap fails from allocation 2 on", [](FakePlatform& m) { m.fail_heap_from = 2; }},
    // Adapter query results
    {"query overflows once", [](FakePlatform& m) { m.query_results = {111}; }},
    {"query overflows once, asking for one byte",
     [](FakePlatform& m) {
         m.query_results = {111};
         m.overflow_size = 1;
     }},
    {"query overflows four times", [](FakePlatform& m) { m.query_results = {111, 111, 111, 111}; }},
    {"query overflows four times, with system text",
     [](FakePlatform& m) {
         m.query_results = {111, 111, 111, 111};
         m.error_texts[111] = "The data area passed to a system call is too small.\r\n";
     }},
    {"query reports no data", [](FakePlatform& m) { m.query_results = {232}; }},
    {"query reports no data every time", [](FakePlatform& m) { m.query_results = std::vector<std::uint32_t>(8, 232); }},
    {"query fails, no system text", [](FakePlatform& m) { m.query_results = {31}; }},
    {"query fails, with system text",
     [](FakePlatform& m) {
         m.query_results = {31};
         m.error_texts[31] = "A device attached to the system is not functioning.\r\n";
     }},
    {"query fails for want of memory", [](FakePlatform& m) { m.query_results = {8}; }},
    {"second query fails for want of memory", [](FakePlatform& m) { m.query_results = {0, 14}; }},
    {"second query fails, with a text of control bytes",
     [](FakePlatform& m) {
         m.query_results = {0, 50};
         m.error_texts[50] = "\x07\x1b[31mred\xff\r\nsecond line\r\n";
     }},
    // User name
    {"user name fails", [](FakePlatform& m) { m.user_fails = true; }},
    {"user name longer than its buffer", [](FakePlatform& m) { m.user_name = std::string(600, 'u'); }},
    {"user name of high and control bytes", [](FakePlatform& m) { m.user_name = "\xC3\xA9\x01\xFF\x7F"; }},
    // Disk and storage answer
    {"disk missing", [](FakePlatform& m) { m.disk_missing = true; }},
    {"storage query fails", [](FakePlatform& m) { m.storage_fails = true; }},
    {"no serial number", [](FakePlatform&) { set_disk_serial(nullptr); }},
    {"serial offset past the bytes returned",
     [](FakePlatform& m) { m.storage_answer = answer_with_serial_at(200, 60, ""); }},
    {"serial offset past the answer buffer",
     [](FakePlatform& m) { m.storage_answer = answer_with_serial_at(0x7FFFFFF0, 60, ""); }},
    {"answer shorter than its header", [](FakePlatform& m) { m.storage_answer.assign(10, 0xFF); }},
    {"answer longer than the buffer, serial beyond it",
     [](FakePlatform& m) { m.storage_answer = answer_with_serial_at(520, 600, "SERIAL"); }},
    {"serial without a terminator in a full answer",
     [](FakePlatform& m) { m.storage_answer = answer_with_serial_at(40, 512, std::string(472, 'Z')); }},
    {"serial ends in the answer's last byte",
     [](FakePlatform& m) { m.storage_answer = answer_with_serial_at(40, 512, std::string(471, 'Q')); }},
    {"empty serial", [](FakePlatform&) { set_disk_serial(""); }},
    {"serial of blanks, dashes and high bytes",
     [](FakePlatform&) { set_disk_serial("  -- \xC0\xFF\x80 serial  \x01 "); }},
    // Adapter records
    {"no adapters", [](FakePlatform& m) { m.adapters.clear(); }},
    {"only records that are never taken",
     [](FakePlatform& m) {
         m.adapters = {adapter(24, {0, 0, 0, 0, 0, 0}, L"Software Loopback Interface 1"),
                       adapter(6, {1, 2, 3, 4, 5}, L"five bytes"), adapter(71, {9, 9, 9, 9, 9, 9}, L"length 0", 0),
                       adapter(6, {}, L"")};
     }},
    {"more records that are never taken",
     [](FakePlatform& m) {
         m.adapters.push_back(adapter(131, {1, 1, 1, 1, 1, 1}, L"Tunnel"));
         m.adapters.push_back(adapter(6, {1, 2, 3, 4, 5}, L"five bytes"));
         m.adapters.push_back(adapter(71, {9, 9, 9, 9, 9, 9}, L"length 0", 0));
     }},
    {"the same address again, wireless",
     [](FakePlatform& m) { m.adapters.push_back(adapter(71, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}, L"Wi-Fi")); }},
    {"every adapter a VPN",
     [](FakePlatform& m) {
         for (FakeAdapter& a : m.adapters) {
             a.description = L"Contoso vPn Virtual Adapter";
         }
     }},
    {"an address of twenty bytes, wireless",
     [](FakePlatform& m) {
         std::vector<std::uint8_t> address(20);
         for (std::size_t i = 0; i < address.size(); ++i) {
             address[i] = static_cast<std::uint8_t>(0xA0 + i);
         }
         m.adapters.push_back(adapter(71, address, L"Twenty"));
     }},
    {"a length of 2^32-1 reported for 8 bytes",
     [](FakePlatform& m) { m.adapters.push_back(adapter(6, {7, 6, 5, 4, 3, 2, 1, 0}, L"wide", 0xFFFFFFFE)); }},
    {"fifty adapters",
     [](FakePlatform& m) {
         for (std::uint8_t i = 0; i < 49; ++i) {
             m.adapters.push_back(adapter(i % 2 == 0 ? 6 : 71, {0x02, 0x42, 0xAC, 0x11, 0x00, i}, L"Port"));
         }
     }},
    {"wireless first with a long description beyond 0xFF",
     [](FakePlatform& m) {
         std::wstring description(5000, L'\x00E9');
         description[100] = static_cast<wchar_t>(0x1F600);
         description[4000] = static_cast<wchar_t>(0x10FFFF);
         m.adapters.insert(m.adapters.begin(), adapter(71, {0x5c, 0xe0, 0xc5, 0xaa, 0xbb, 0xcc}, description));
     }},
    {"Ethernet first, excluded by a keyword in capitals",
     [](FakePlatform& m) {
         m.adapters.insert(m.adapters.begin(), adapter(6, {0x02, 0x50, 0xf2, 0x00, 0x00, 0x01},
                                                       L"REMOTE NDIS based Internet Sharing Device"));
     }},
    // Processor
    {"processor with a brand string",
     [](FakePlatform& m) {
         m.cpuid[0x80000000U] = {0x80000008U, 0, 0, 0};
         m.cpuid[0x80000002U] = {0x65746e49, 0x2952286c, 0x726f4320, 0x4d542865};
         m.cpuid[0x80000003U] = {0x37692029, 0x3037382d, 0x43204b30, 0x40205550};
         m.cpuid[0x80000004U] = {0x362e3320, 0x7a484730, 0, 0};
     }},
};

// ---- What the rules prescribe, worked out from the fake machine's settings ----

bool excluded(const std::wstring& description)
{
    std::string text;
    for (const wchar_t c : description) {
        if (static_cast<std::uint32_t>(c) > 0xFF || text.size() == 511) {
            break;
        }
        text += c >= L'A' && c <= L'Z' ? static_cast<char>(c - L'A' + L'a') : static_cast<char>(c);
    }
    for (const char* keyword : {"bluetooth", "tunnel", "vpn", "remote ndis", "rndis", "juniper", "dynadock"}) {
        if (text.find(keyword) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::uint32_t address_length(const FakeAdapter& a)
{
    return a.reported_length != UINT32_MAX ? a.reported_length : static_cast<std::uint32_t>(a.address.size());
}

using Address = std::vector<std::uint8_t>;

// The first six bytes of a record's address, as the producers read them: the record holds eight
// bytes, zero-filled behind a shorter address.
Address first_six(const FakeAdapter& a)
{
    Address address(6, 0);
    for (std::size_t i = 0; i < 6 && i < a.address.size(); ++i) {
        address[i] = a.address[i];
    }
    return address;
}

// The addresses the adapter list takes: Ethernet and wireless of six bytes or more, each once,
// at most forty.
std::vector<Address> adapter_list_addresses(const FakePlatform& m)
{
    std::vector<Address> taken;
    for (const FakeAdapter& a : m.adapters) {
        const Address address = first_six(a);
        if (address_length(a) >= 6 && (a.type == 6 || a.type == 71) && taken.size() < 40 &&
            std::find(taken.begin(), taken.end(), address) == taken.end()) {
            taken.push_back(address);
        }
    }
    return taken;
}

// The address the filtered list takes: the first one of the preferred type, Ethernet when there
// is an eligible one, wireless otherwise; none when nothing is eligible.
std::vector<Address> filtered_list_address(const FakePlatform& m)
{
    bool ethernet = false;
    bool wireless = false;
    for (const FakeAdapter& a : m.adapters) {
        if (address_length(a) >= 6 && !excluded(a.description)) {
            ethernet = ethernet || a.type == 6;
            wireless = wireless || a.type == 71;
        }
    }
    const std::uint32_t chosen = ethernet ? 6 : (wireless ? 71 : 0);
    for (const FakeAdapter& a : m.adapters) {
        if (address_length(a) >= 6 && !excluded(a.description) && a.type == chosen) {
            return {first_six(a)};
        }
    }
    return {};
}

// The allocations and queries of a run, in order, over the fake's scripted answers.
// The serial number's last twelve characters, or nothing when there is no readable serial.
bool serial_tail(const FakePlatform& m, std::string* tail)
{
    if (m.disk_missing || m.storage_fails) {
        return false;
    }
    const std::size_t returned = m.storage_answer.size() < 512 ? m.storage_answer.size() : 512;
    if (returned < 28) {
        return false;
    }
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        offset |= static_cast<std::uint32_t>(m.storage_answer[24 + i]) << (8 * i);
    }
    if (offset == 0 || offset >= returned) {
        return false;
    }
    std::string serial;
    for (std::size_t i = offset; i < returned; ++i) {
        if (m.storage_answer[i] == 0) {
            *tail = serial.size() > 12 ? serial.substr(serial.size() - 12) : serial;
            return true;
        }
        serial += static_cast<char>(m.storage_answer[i]);
    }
    return false;
}

struct Expected {
    int status;
    bool failure;
    std::string first;  // "" where the part may differ from the office desktop's
    std::string second;
    std::string flags;
};

// What a run must print on the machine as it stands. A part is known exactly when everything it
// folds (the processor and the addresses, or the processor and the serial's tail) is the office
// desktop's; any other part is checked for its shape only.
Expected prescribed(const FakePlatform& m, bool adapter_mode, const FakePlatform& office)
{
    if (m.socket_start_error != 0) {
        return {1, false, "", "", ""};
    }
    const bool same_processor = m.cpuid == office.cpuid;
    QuerySequence s;
    const std::vector<Address> addresses = adapter_list_addresses(m);
    const QueryEnd first_query = model_adapter_query_end(m, &s);
    const bool adapters = first_query == QueryEnd::records && !addresses.empty();
    if (adapter_mode && !adapters) {
        return {0, true, "", "", ""};
    }
    Expected e{0, false, "", "", ""};
    // A random group stands only for a machine whose adapters could be asked about: a heap
    // under pressure is a failure.
    if (!adapters && (m.random_fails || first_query == QueryEnd::no_memory)) {
        return {0, true, "", "", ""};
    }
    if (!adapters) {
        e.first = RANDOM_GROUP;
    } else if (same_processor && addresses == adapter_list_addresses(office)) {
        e.first = ADAPTERS_PART;
    }
    const std::vector<Address> chosen = filtered_list_address(m);
    const QueryEnd second_query = model_adapter_query_end(m, &s);
    const bool filtered = second_query == QueryEnd::records && !chosen.empty();
    if (adapter_mode && filtered) {
        e.second = same_processor && chosen == filtered_list_address(office) ? FILTERED_PART : "";
        e.flags = "MDAy";
        return e;
    }
    // The disk stands in only for a machine without an eligible adapter, never for a second
    // query that failed.
    if (adapter_mode && (second_query == QueryEnd::no_memory || second_query == QueryEnd::failed)) {
        return {0, true, "", "", ""};
    }
    std::string tail;
    std::string office_tail;
    if (!serial_tail(m, &tail)) {
        return {0, true, "", "", ""};
    }
    serial_tail(office, &office_tail);
    e.second = same_processor && tail == office_tail ? HOST_PART : "";
    e.flags = adapters ? "MDA0" : "MDBj";
    return e;
}

// ---- The runs ----

void check_run(const std::vector<const Fault*>& faults, bool adapter_mode, const char* verbose)
{
    load_starting_machine();
    const FakePlatform office = fake_platform();
    for (const Fault* fault : faults) {
        fault->apply(fake_platform());
    }
    const Expected expected = prescribed(fake_platform(), adapter_mode, office);
    const ProgramRun run =
        run_program(adapter_mode ? std::vector<std::string>{"tarnquist", "-m"} : std::vector<std::string>{"tarnquist"},
                    verbose);
    const FakePlatform& m = fake_platform();

    EXPECT_EQ(run.status, expected.status);
    if (expected.status == 1) {
        EXPECT_EQ(run.out, "");
    } else if (expected.failure) {
        EXPECT_EQ(run.out, FAILURE_LINE);
    } else {
        LineShape shape;
        ASSERT_EQ(parse_line(run.out, &shape), "") << run.out;
        EXPECT_EQ(shape.flags, expected.flags) << run.out;
        if (!expected.first.empty()) {
            EXPECT_EQ(shape.first, expected.first) << run.out;
        }
        if (!expected.second.empty()) {
            EXPECT_EQ(shape.second, expected.second) << run.out;
        }
    }
    // Diagnostics stay silent at level 0, whatever went wrong.
    if (verbose == nullptr) {
        EXPECT_EQ(run.err, "");
    }
    // Everything taken is given back.
    int blocks_given = 0;
    for (int k = 1; k <= m.heap_allocs; ++k) {
        blocks_given += k == m.fail_heap_at || (m.fail_heap_from != 0 && k >= m.fail_heap_from) ? 0 : 1;
    }
    EXPECT_EQ(blocks_given, m.heap_frees) << "heap blocks given and released";
    EXPECT_EQ(m.error_texts_given, m.error_texts_freed);
    EXPECT_EQ(m.disk_opens - (m.disk_missing ? m.disk_opens : 0), m.disk_closes);
    EXPECT_EQ(m.socket_starts, 1);
    EXPECT_EQ(m.socket_stops, 1);
}

void check_no_leak()
{
#if defined(TARNQUIST_LEAK_CHECK)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found blocks nobody holds";
#endif
}

std::string names(const std::vector<const Fault*>& faults)
{
    std::string text;
    for (const Fault* fault : faults) {
        text += (text.empty() ? "" : " + ") + std::string(fault->name);
    }
    return text;
}

void check_faults(const std::vector<const Fault*>& faults)
{
    for (const bool adapter_mode : {false, true}) {
        for (const char* verbose : {static_cast<const char*>(nullptr), "3"}) {
            SCOPED_TRACE(names(faults) + (adapter_mode ? ", adapter mode" : ", host mode") +
                         (verbose != nullptr ? ", verbose" : ""));
            check_run(faults, adapter_mode, verbose);
        }
    }
}

TEST(FaultingPlatform, NoFaultGivesTheOfficeDesktopsLines)
{
    check_faults({});
    check_no_leak();
}

TEST(FaultingPlatform, EachFaultAlone)
{
    for (const Fault& fault : FAULTS) {
        check_faults({&fault});
        check_no_leak();
    }
}

TEST(FaultingPlatform, EveryPairOfFaults)
{
    const std::size_t count = sizeof FAULTS / sizeof FAULTS[0];
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = i + 1; j < count; ++j) {
            check_faults({&FAULTS[i], &FAULTS[j]});
            if (testing::Test::HasFailure()) {
                return;  // one pair's report is enough to go on
            }
        }
        check_no_leak();
    }
}

#if defined(TARNQUIST_LEAK_CHECK)
constexpr std::uintptr_t DISGUISE = 0x5A5A5A5A5A5A5A5AU;

__attribute__((noinline)) std::uintptr_t disguised_block()
{
    return reinterpret_cast<std::uintptr_t>(std::malloc(64)) ^ DISGUISE;
}

TEST(FaultingPlatform, LeakCheckerIsActive)
{
    // A block that nobody holds must be found, or the checks above would prove nothing. The
    // address is kept only in disguise while the checker looks.
    const std::uintptr_t disguised = disguised_block();
    EXPECT_NE(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer is not active in this test";
    std::free(reinterpret_cast<void*>(disguised ^ DISGUISE));
}
#endif

// The shape checker that the runs rely on accepts the known lines and refuses broken ones.
TEST(LineShapeCheck, AcceptsKnownLinesRefusesBrokenOnes)
{
    LineShape shape;
    EXPECT_EQ(parse_line("ComputerID: Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNm\n", &shape), "");
    EXPECT_EQ(parse_line("ComputerID: Y5TT-Lvnk-pMQU-Zfnt-Y5TT-Lvnk-pMQU-Zfnt-MDAy-ZTVm\n", &shape), "");
    EXPECT_EQ(parse_line("ComputerID: 0412-0007-9998-1230-YDpP-m/iM-QDcL-teA/-MDBj-YjE4\n", &shape), "");
    EXPECT_TRUE(shape.random_first);
    EXPECT_EQ(parse_line(FAILURE_LINE, &shape), "");
    EXPECT_TRUE(shape.failure);
    const char* const broken[] = {
        "ComputerID: Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNn\n",  // check field off by one
        "ComputerID: Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNm",    // no line end
        "ComputerID: Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-MDAx-ZDNm\n",  // flags field
        "ComputerID: Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-ZDNm\n",       // nine fields
        "ComputerID: 0412-0007-9999-1230-YDpP-m/iM-QDcL-teA/-MDBj-YjE4\n",  // 9999 in a group
        "ComputerID: Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9O!-MDA0-ZDNm\n",  // not Base64
        "ComputerId: Cannot get ComputerID\n",
    };
    for (const char* line : broken) {
        EXPECT_NE(parse_line(line, &shape), "") << line;
    }
}

}  // namespace
