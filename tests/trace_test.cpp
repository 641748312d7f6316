// Trace lines at verbosity level 3: exact lines for small machines, and nothing changed at the
// levels below (the identifier line is the same at every level).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "machines.h"
#include "identity/trace.h"
#include "program_run.h"

namespace {

// 200 characters, longer than a trace line shows: the expected text keeps 124 of them, then three
// dots.
const std::wstring LONG_DESCRIPTION(200, L'x');

// Every verdict of the two adapter sources, descriptions that are not plain ASCII or one line,
// and an address of eight bytes.
void load_odd_machine()
{
    // In order: a tunnel that the adapter source takes and the filtered one drops; a three-byte
    // address that both skip; a Bluetooth device; non-ASCII and two-line descriptions, shown with
    // one '?' per character; a repeated address skipped as already listed; an eight-byte wireless
    // address; a type the adapter source refuses.
    load_machine("erin", 0x000A0652,
                 {{6, "0a:00:27:00:00:0b", L"TAP-Windows Adapter V9 (Tunnel)"},
                  {6, "00:11:22", L"Short Ethernet"},
                  {71, "5c:e0:c5:aa:bb:cc", L"BlueTooth Device (Personal Area Network)"},
                  {6, "00:1a:2b:3c:4d:5e", L"Caf\u00e9 NIC \u4e2d\u6587"},
                  {6, "00:1a:2b:3c:4d:5e", L"Same address\nagain"},
                  {71, "02:00:5e:10:00:00:00:01", L"Wireless with a long address"},
                  {24, "00:00:00:00:00:01", LONG_DESCRIPTION.c_str()}},
                 "WD-WCC4N1234567");
}

// Only adapters that the filtered source leaves out, and a disk without a serial number.
void load_vpn_only()
{
    // A null serial gives a disk that opens but yields no serial number.
    load_machine("frank", 0x000306C3,
                 {{6, "00:ff:4a:10:20:30", L"Juniper Networks Virtual Adapter"},
                  {71, "12:34:56:78:9a:bc", L"Remote NDIS based Internet Sharing Device"}},
                 nullptr);
}

// Shared by the laptop tests: host mode, adapter mode and the broken-disk cases all print it
// unchanged, since the adapters are traced before the disk. The filtered source chooses Ethernet
// although the wireless adapter is listed first, and it traces nothing after its chosen adapter.
const char* const LAPTOP_ADAPTER_TRACE =
    "trace 6001: adapter source: type 71, address a4:c3:f0:85:12:9b, \"Intel(R) Wi-Fi 6 AX201 160MHz\": taken\n"
    "trace 6001: adapter source: type 6, address 3c:52:82:11:22:33, \"Realtek PCIe GbE Family Controller\": taken\n"
    "trace 6001: adapter source: type 6, address 0a:00:27:00:00:0b, "
    "\"Cisco AnyConnect VPN Virtual Miniport Adapter\": taken\n"
    "trace 6001: adapter source: type 23, address 00:00:00:00:00:00, \"Microsoft IP-HTTPS Platform Interface\": "
    "skipped, type neither Ethernet (6) nor wireless (71)\n"
    "trace 6002: filtered source: chosen type 6 (Ethernet)\n"
    "trace 6003: filtered source: type 71, address a4:c3:f0:85:12:9b, \"Intel(R) Wi-Fi 6 AX201 160MHz\": "
    "skipped, not the chosen type\n"
    "trace 6004: filtered source: type 6, address 3c:52:82:11:22:33, \"Realtek PCIe GbE Family Controller\": "
    "chosen\n";

// The serial is quoted with its two trailing blanks kept.
const char* const LAPTOP_HOST_TRACE =
    "trace 6005: host source: disk 0 opened\n"
    "trace 6006: host source: disk 0 serial number \"S4EWNX0N123456  \"\n";

TEST(Trace, LaptopAtLevelThree)
{
    load_laptop();
    // The whole standard error is compared, so any extra or missing trace line fails the test.
    const ProgramRun host = run_program({"tarnquist"}, "3");
    EXPECT_EQ(host.err, std::string(LAPTOP_ADAPTER_TRACE) + LAPTOP_HOST_TRACE);
    EXPECT_EQ(host.out, "ComputerID: FgY7-ctAC-K+37-O9nU-YDo+-V91G-QUCR-Gta8-MDA0-YmZh\n");

    // Adapter mode takes the filtered adapter and never opens the disk.
    load_laptop();
    // This run gets the same adapter trace and no host trace. Its line shares the first four
    // fields with the host line and differs from the fifth on, with flags MDAy instead of MDA0.
    const ProgramRun adapter = run_program({"tarnquist", "-m"}, "3");
    EXPECT_EQ(adapter.err, LAPTOP_ADAPTER_TRACE);
    EXPECT_EQ(adapter.out, "ComputerID: FgY7-ctAC-K+37-O9nU-YW1p-r+aQ-LWAe-v/3O-MDAy-Yzg2\n");
}

TEST(Trace, EveryVerdictAndUnusualDescriptions)
{
    load_odd_machine();
    const ProgramRun run = run_program({"tarnquist"}, "3");
    const std::string long_shown = std::string(124, 'x') + "...";
    // The filtered source walks the adapters in order and gives each refusal its reason, even for
    // an adapter the adapter source skipped. Adapters after the chosen one get no filtered-source
    // line.
    EXPECT_EQ(run.err,
              "trace 6001: adapter source: type 6, address 0a:00:27:00:00:0b, \"TAP-Windows Adapter V9 (Tunnel)\": "
              "taken\n"
              "trace 6001: adapter source: type 6, address 00:11:22, \"Short Ethernet\": "
              "skipped, address shorter than 6 bytes\n"
              "trace 6001: adapter source: type 71, address 5c:e0:c5:aa:bb:cc, "
              "\"BlueTooth Device (Personal Area Network)\": taken\n"
              "trace 6001: adapter source: type 6, address 00:1a:2b:3c:4d:5e, \"Caf? NIC ??\": taken\n"
              "trace 6001: adapter source: type 6, address 00:1a:2b:3c:4d:5e, \"Same address?again\": "
              "skipped, address already listed\n"
              "trace 6001: adapter source: type 71, address 02:00:5e:10:00:00:00:01, "
              "\"Wireless with a long address\": taken\n"
              "trace 6001: adapter source: type 24, address 00:00:00:00:00:01, \"" +
                  long_shown +
                  "\": skipped, type neither Ethernet (6) nor wireless (71)\n"
                  "trace 6002: filtered source: chosen type 6 (Ethernet)\n"
                  "trace 6003: filtered source: type 6, address 0a:00:27:00:00:0b, "
                  "\"TAP-Windows Adapter V9 (Tunnel)\": skipped, description contains \"tunnel\"\n"
                  "trace 6003: filtered source: type 6, address 00:11:22, \"Short Ethernet\": "
                  "skipped, address shorter than 6 bytes\n"
                  "trace 6003: filtered source: type 71, address 5c:e0:c5:aa:bb:cc, "
                  "\"BlueTooth Device (Personal Area Network)\": skipped, description contains \"bluetooth\"\n"
                  "trace 6004: filtered source: type 6, address 00:1a:2b:3c:4d:5e, \"Caf? NIC ??\": chosen\n"
                  "trace 6005: host source: disk 0 opened\n"
                  "trace 6006: host source: disk 0 serial number \"WD-WCC4N1234567\"\n");
}

TEST(Trace, NoChosenTypeAndNoSerialBesideTheDiagnostics)
{
    // Both sources fail, and each diagnostic follows the trace of the source it belongs to, so
    // diagnostics and trace lines interleave in the order of the work.
    load_vpn_only();
    const ProgramRun run = run_program({"tarnquist"}, "3");
    EXPECT_EQ(run.err,
              "trace 6001: adapter source: type 6, address 00:ff:4a:10:20:30, \"Juniper Networks Virtual Adapter\": "
              "taken\n"
              "trace 6001: adapter source: type 71, address 12:34:56:78:9a:bc, "
              "\"Remote NDIS based Internet Sharing Device\": taken\n"
              "trace 6002: filtered source: chosen type none, no eligible Ethernet or wireless adapter\n"
              "trace 6003: filtered source: type 6, address 00:ff:4a:10:20:30, \"Juniper Networks Virtual Adapter\": "
              "skipped, description contains \"juniper\"\n"
              "trace 6003: filtered source: type 71, address 12:34:56:78:9a:bc, "
              "\"Remote NDIS based Internet Sharing Device\": skipped, description contains \"remote ndis\"\n"
              "trace 6004: filtered source: no adapter chosen\n"
              "No usable network adapter address.\n"
              "trace 6005: host source: disk 0 opened\n"
              "trace 6006: host source: disk 0 gave no serial number\n"
              "No serial number for the disk\n");
    // Neither source yields a value, so host mode prints the failure line.
    EXPECT_EQ(run.out, "ComputerID: Cannot get ComputerID\n");
}

TEST(Trace, DiskThatCannotBeOpenedOrQueried)
{
    // Captureless lambdas convert to the function pointers of the table; each breaks the disk one
    // way after the laptop is loaded.
    const struct {
        void (*break_disk)();
        const char* err;
    } cases[] = {
        {[] { fake_platform().disk_missing = true; }, "trace 6005: host source: disk 0 could not be opened\n"},
        {[] { fake_platform().storage_fails = true; },
         "trace 6005: host source: disk 0 opened\n"
         "trace 6006: host source: storage query of disk 0 failed\n"
         "No serial number for the disk\n"},
    };
    for (const auto& c : cases) {
        // Reloaded for each case, so the previous case's broken disk does not carry over.
        load_laptop();
        c.break_disk();
        const ProgramRun run = run_program({"tarnquist"}, "3");
        // Only the disk part differs; a disk that cannot be opened adds no serial diagnostic.
        EXPECT_EQ(run.err, std::string(LAPTOP_ADAPTER_TRACE) + c.err);
        EXPECT_EQ(run.out, "ComputerID: Cannot get ComputerID\n");
    }
}

// Lines name the devices where the system gives their names (friendly names, interface names,
// the disk's name and model); a quote inside a quoted text is escaped so the text ends where its
// quote does.
TEST(Trace, NamedDevicesAndQuotedQuotes)
{
    // Built by hand, not with load_machine, so the adapters can carry names; wired keeps the
    // default type, which is traced as 6.
    reset_fake_platform();
    FakeAdapter wired;
    wired.address = {0x3c, 0x52, 0x82, 0x11, 0x22, 0x33};
    wired.description = L"Realtek \"Gaming\" GbE";
    wired.name = L"Ethernet 2";
    FakeAdapter tunnel;
    tunnel.type = 131;
    tunnel.address = {0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    tunnel.description = L"Teredo";
    tunnel.name = L"Say \"hi\"";
    fake_platform().adapters = {wired, tunnel};
    // A hand-made storage answer: a zeroed 40-byte head, the model from byte 40, then the serial.
    // Byte 16 holds the model's offset (40), byte 24 the serial's and byte 4 the whole length.
    std::vector<std::uint8_t> answer(40, 0);
    answer[0] = 40;
    answer[16] = 40;  // the model, then the serial after it
    const std::string model = "ST2000DM008-2FR102";
    // Each string is copied with its terminating zero. The 18-character model ends at 59, which
    // becomes the serial's offset, and the 8-character serial brings the length to 68.
    answer.insert(answer.end(), model.begin(), model.end() + 1);
    answer[24] = static_cast<std::uint8_t>(answer.size());
    const std::string serial = "ZFL0ABCD";
    answer.insert(answer.end(), serial.begin(), serial.end() + 1);
    answer[4] = static_cast<std::uint8_t>(answer.size());
    fake_platform().storage_answer = answer;
    // Backslashes pass through the trace unescaped; only quotes gain a backslash, as the adapter
    // names show.
    fake_platform().disk_name = "\\\\.\\PhysicalDrive0";
    const ProgramRun run = run_program({"tarnquist"}, "3");
    const std::string adapters =
        "trace 6001: adapter source: \"Ethernet 2\", type 6, address 3c:52:82:11:22:33, "
        "\"Realtek \\\"Gaming\\\" GbE\": taken\n"
        "trace 6001: adapter source: \"Say \\\"hi\\\"\", type 131, address 00:00:00:00:00:01, \"Teredo\": "
        "skipped, type neither Ethernet (6) nor wireless (71)\n";
    // Only the adapter source's lines are pinned, as a prefix; the filtered source's lines that
    // follow go unchecked.
    EXPECT_EQ(run.err.substr(0, adapters.size()), adapters);
    // Searched for anywhere, since other lines come before the disk trace.
    EXPECT_NE(run.err.find("trace 6005: host source: disk 0 \"\\\\.\\PhysicalDrive0\" opened\n"
                           "trace 6006: host source: disk 0 \"\\\\.\\PhysicalDrive0\", model \"ST2000DM008-2FR102\","
                           " serial number \"ZFL0ABCD\"\n"),
              std::string::npos)
        << run.err;
}

// A disk that could not be read for a reason the system names is told from a missing one: the
// error and its text at level 1, the failure line in host mode either way.
TEST(Trace, DiskReadFailuresCarryTheSystemsError)
{
    const struct {
        void (*break_disk)();
        const char* err;
    } cases[] = {
        {[] {
             // A missing disk that carries an error number is traced as unreadable, not as
             // unopenable as in DiskThatCannotBeOpenedOrQueried, and the error is reported with
             // the system's text.
             fake_platform().disk_missing = true;
             fake_platform().disk_error = 24;
         },
         "trace 6005: host source: disk 0 could not be read (error 24)\n"
         "Reading the disks failed with error 24\n"
         "\tError: Too many open files\n"},
        {[] {
             fake_platform().storage_fails = true;
             fake_platform().disk_error = 24;
             fake_platform().disk_name = "sda";
         },
         "trace 6005: host source: disk 0 \"sda\" opened\n"
         "trace 6006: host source: storage query of disk 0 \"sda\" failed (error 24)\n"
         "Reading the disks failed with error 24\n"
         "\tError: Too many open files\n"
         "No serial number for the disk\n"},
    };
    for (const auto& c : cases) {
        load_laptop();
        // Set after load_laptop, which resets the platform, and before break_disk; the
        // tab-indented line carries this text.
        fake_platform().error_texts[24] = "Too many open files";
        c.break_disk();
        const ProgramRun run = run_program({"tarnquist"}, "3");
        EXPECT_EQ(run.err, std::string(LAPTOP_ADAPTER_TRACE) + c.err);
        EXPECT_EQ(run.out, "ComputerID: Cannot get ComputerID\n");
    }
}

// The adapter source stops at a full list: the address after the last that fits is the last
// one traced.
TEST(Trace, FullListEndsTheAdapterTrace)
{
    reset_fake_platform();
    set_disk_serial("SERIAL");
    // 45 adapters of the default type 6, with distinct last bytes from 0 to 44.
    for (std::uint8_t i = 0; i < 45; ++i) {
        FakeAdapter adapter;
        adapter.address = {0x02, 0x00, 0x00, 0x00, 0x10, i};
        adapter.description = L"Virtual Ethernet";
        fake_platform().adapters.push_back(adapter);
    }
    const ProgramRun run = run_program({"tarnquist"}, "3");
    std::vector<std::string> adapter_lines;
    for (std::size_t start = 0; start < run.err.size();) {
        const std::size_t end = run.err.find('\n', start);
        const std::string line = run.err.substr(start, end - start);
        // rfind at position 0 is a prefix test.
        if (line.rfind("trace 6001: ", 0) == 0) {
            adapter_lines.push_back(line);
        }
        start = end + 1;
    }
    // 41 lines: the 40 taken adapters fill the list, and the 41st is skipped as list full; the
    // remaining four are never traced.
    ASSERT_EQ(adapter_lines.size(), 41U);
    // Index 39 is the 40th adapter, last byte 0x27 (39); index 40 has 0x28 (40).
    EXPECT_EQ(adapter_lines[39],
              "trace 6001: adapter source: type 6, address 02:00:00:00:10:27, \"Virtual Ethernet\": taken");
    EXPECT_EQ(adapter_lines[40],
              "trace 6001: adapter source: type 6, address 02:00:00:00:10:28, \"Virtual Ethernet\": skipped, list full");
}

// Keeps, with its line end, every line that does not begin with "trace "; a last line without a
// line end is kept to the end of the text.
std::string without_trace_lines(const std::string& err)
{
    std::string kept;
    for (std::size_t start = 0; start < err.size();) {
        std::size_t end = err.find('\n', start);
        end = end == std::string::npos ? err.size() : end + 1;
        if (err.compare(start, 6, "trace ") != 0) {
            kept += err.substr(start, end - start);
        }
        start = end;
    }
    return kept;
}

// Below level 3 the program prints what it printed before trace lines existed: nothing at
// level 0, the class-2 diagnostics at levels 1 and 2; and the line on the standard output
// never depends on the level.
TEST(Trace, LevelsBelowThreeUnchanged)
{
    const struct {
        const char* name;
        void (*load)();
        std::vector<std::string> args;
        // Only the VPN-only machine prints diagnostics, in both modes, since neither its adapters
        // nor its disk give a value.
        const char* diagnostics;  // what levels 1 and 2 show
    } cases[] = {
        {"laptop, host mode", load_laptop, {"tarnquist"}, ""},
        {"laptop, adapter mode", load_laptop, {"tarnquist", "--mac"}, ""},
        {"odd machine", load_odd_machine, {"tarnquist"}, ""},
        {"vpn only, host mode", load_vpn_only, {"tarnquist"},
         "No usable network adapter address.\nNo serial number for the disk\n"},
        {"vpn only, adapter mode", load_vpn_only, {"tarnquist", "-m"},
         "No usable network adapter address.\nNo serial number for the disk\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.load();
        // The baseline, with the variable unset, prints nothing at all on the standard error.
        const ProgramRun unset = run_program(c.args);
        EXPECT_EQ(unset.err, "");
        for (const char* level : {"0", "1", "2", "3"}) {
            SCOPED_TRACE(level);
            // Reloaded before each run, so each level starts from the same machine.
            c.load();
            const ProgramRun run = run_program(c.args, level);
            EXPECT_EQ(run.out, unset.out);
            EXPECT_EQ(run.status, unset.status);
            const std::string expected = level[0] == '0' ? "" : c.diagnostics;
            EXPECT_EQ(without_trace_lines(run.err), expected);
            // Below level 3 the standard error is exactly the diagnostics; at level 3 it must
            // differ, which shows that trace lines were added.
            if (level[0] != '3') {
                EXPECT_EQ(run.err, expected);
            } else {
                EXPECT_NE(run.err, expected);
            }
        }
    }
}

TEST(TraceText, PrintableFormsAreBounded)
{
    char out[8];
    // The tab and the two non-ASCII characters each become one '?'.
    printable_wide_text(L"ab\tc\u00ff\u20ac", out, sizeof out);
    EXPECT_STREQ(out, "ab?c??");
    // With 8 bytes, "abcdefgh" needs 9 and is cut to four characters and three dots, while
    // "abcdefg" fits exactly with its terminating zero.
    printable_wide_text(L"abcdefgh", out, sizeof out);
    EXPECT_STREQ(out, "abcd...");
    printable_wide_text(L"abcdefg", out, sizeof out);
    EXPECT_STREQ(out, "abcdefg");
    // A null text gives an empty string.
    printable_wide_text(nullptr, out, sizeof out);
    EXPECT_STREQ(out, "");
    // The escape character and the 0x80 byte each become '?'.
    printable_text("\x1b[2J\x80", out, sizeof out);
    EXPECT_STREQ(out, "?[2J?");

    char address[TRACE_ADDRESS_SIZE];
    const std::uint8_t bytes[8] = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x01, 0xfe, 0xff};
    // A count of 20 yields only the eight bytes, joined by colons.
    format_trace_address(bytes, 20, address);  // a record exposes at most 8 bytes
    EXPECT_STREQ(address, "de:ad:be:ef:00:01:fe:ff");
    format_trace_address(bytes, 1, address);
    EXPECT_STREQ(address, "de");
    // A count of zero gives "none".
    format_trace_address(bytes, 0, address);
    EXPECT_STREQ(address, "none");
}

}  // namespace
