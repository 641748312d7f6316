// The report over the fake machine: what it says of each machine, masked and whole, its quality
// verdicts, and the JSON writer under it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "machines.h"
#include "program_run.h"
#include "report/json_writer.h"
#include "report/report.h"
#include "report_schema.h"

namespace {

// Shared by report_of and the quality test: each gather_report call refills it from whatever
// machine the fake platform holds at that moment, so a test must load a machine before each
// gathering.
ReportInputs inputs;

// Gathers the loaded machine and writes its report. Flags 0 give masked JSON, as the tests below
// read it; REPORT_FULL_VALUES and REPORT_TEXT select whole values or the text form.
std::string report_of(unsigned flags = 0)
{
    gather_report(&inputs);
    std::vector<char> text(256 * 1024);
    // write_report returns the size the whole report needs, so a result above the 256 KiB buffer
    // means the returned text was cut.
    const std::size_t needed = write_report(inputs, flags, text.data(), text.size());
    EXPECT_LE(needed, text.size());
    EXPECT_EQ(needed, std::string(text.data()).size() + 1) << "the size needed is the text and its terminator";
    return text.data();
}

// The program's line for the machine as loaded, without "ComputerID: " and the line end.
std::string program_identifier(const std::vector<std::string>& args)
{
    const ProgramRun run = run_program(args);
    const std::string prefix = "ComputerID: ";
    // Strips the prefix and the final character, the line end: "ComputerID: ABC\n" (16 characters)
    // gives substr(12, 3) = "ABC". Any other output is returned whole, so the comparison that
    // follows shows what the program printed.
    return run.out.compare(0, prefix.size(), prefix) == 0 ? run.out.substr(prefix.size(), run.out.size() - prefix.size() - 1)
                                                          : run.out;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The laptop with its VPN adapter listed first, so that the filtered source meets it before the
// adapter it chooses.
void load_laptop_vpn_first()
{
    load_laptop();
    std::vector<FakeAdapter>& adapters = fake_platform().adapters;
    // Rotating only the first three entries moves the third to the front and shifts the first two
    // back one place: [a, b, c, d] becomes [c, a, b, d], and entries past the third keep their
    // places.
    std::rotate(adapters.begin(), adapters.begin() + 2, adapters.begin() + 3);
}

// Strings with each kind of byte, nested containers and each kind of value.
void write_sample(JsonWriter* json)
{
    json_object(json);
    json_member(json, "text", "a\"b\\c\n\x01\xe9");
    json_key(json, "list");
    json_array(json);
    json_number(json, -12);
    json_bool(json, true);
    json_null(json);
    json_object(json);
    json_end_object(json);
    json_end_array(json);
    // 7LL takes the integer form of json_member, so the value is written bare and not quoted as a
    // string.
    json_member(json, "n", 7LL);
    json_end_object(json);
}

TEST(JsonWriter, EscapesAndPlacesCommasAndCountsWhatDoesNotFit)
{
    char out[256];
    JsonWriter json;
    json_begin(&json, out, sizeof out);
    write_sample(&json);
    // Commas go between members and between array elements only, never after a key or an opening
    // bracket, and an object with no members is written as {}.
    const std::string expected = R"({"text":"a\"b\\c\u000a\u0001\u00e9","list":[-12,true,null,{}],"n":7})";
    EXPECT_TRUE(json_fits(json));
    EXPECT_EQ(std::string(out), expected);
    // used counts the characters written without the terminator, so it equals the expected text's
    // length.
    EXPECT_EQ(json.used, expected.size());

    // The same text into a buffer too small: cut, terminated, and the size still counted whole.
    char small[10];
    json_begin(&json, small, sizeof small);
    write_sample(&json);
    EXPECT_FALSE(json_fits(json));
    EXPECT_EQ(json.used, expected.size());
    // Ten bytes hold nine characters and the terminator, yet used still equals the whole length
    // rather than nine.
    EXPECT_EQ(std::string(small), expected.substr(0, sizeof small - 1));
}

TEST(Report, TellsBothIdentifiersAndEachAdaptersVerdictMaskedOrWhole)
{
    load_laptop_vpn_first();
    const std::string host = program_identifier({"tarnquist"});
    const std::string adapter = program_identifier({"tarnquist", "-m"});
    load_laptop_vpn_first();
    const std::string json = report_of();
    // With flags 0 the report says its values are masked.
    EXPECT_TRUE(has(json, R"("schema":"tarnquist-report/1","values":"masked")")) << json;
    EXPECT_TRUE(has(json, R"("host":{"status":"ok","identifier":")" + host + R"(","flags":4,"first_part":"adapters","second_part":"host")"))
        << json;
    EXPECT_TRUE(has(json, R"("adapter":{"status":"ok","identifier":")" + adapter + R"(","flags":2,)")) << json;
    // The Wi-Fi adapter is taken by the adapter source; the filtered one prefers Ethernet.
    EXPECT_TRUE(has(json, R"("kind":"wireless","type":71,"device":"Intel(R) Wi-Fi 6 AX201 160MHz","address":"a4:c3:f0:...:12:9b")"))
        << json;
    EXPECT_TRUE(has(json, R"("filtered_source":{"verdict":"not-chosen-type")")) << json;
    EXPECT_TRUE(has(json, R"("filtered_source":{"verdict":"chosen")")) << json;
    // The VPN's address is locally administered (0a: bit 1 set) and its kind excluded.
    EXPECT_TRUE(has(json, R"("address":"0a:00:27:...:00:0b","address_length":6,"address_kind":"unknown","locally_administered":true)"))
        << json;
    EXPECT_TRUE(has(json, R"({"verdict":"excluded-kind","text":"skipped, description contains","keyword":"vpn"})")) << json;
    EXPECT_TRUE(has(json, R"({"verdict":"other-type",)")) << json;
    // The serial: its length and last four characters only, blanks as the answer gave them.
    EXPECT_TRUE(has(json, R"("serial":{"length":16,"ends":"56  ","placeholder":false})")) << json;
    // Neither the serial's leading characters nor the Ethernet adapter's whole address may appear
    // while values are masked; the whole-values report below shows both.
    EXPECT_FALSE(has(json, "S4EWNX0N")) << json;
    EXPECT_FALSE(has(json, "3c:52:82:11:22:33")) << json;

    // Loaded again, so this report starts from the same machine as the masked one.
    load_laptop_vpn_first();
    const std::string whole = report_of(REPORT_FULL_VALUES);
    EXPECT_TRUE(has(whole, R"("values":"full")"));
    EXPECT_TRUE(has(whole, R"("address":"3c:52:82:11:22:33")")) << whole;
    EXPECT_TRUE(has(whole, R"("serial":{"length":16,"value":"S4EWNX0N123456  ")")) << whole;
}

// A failure and the system's text for its error come as two lines, the second indented; the
// report holds them as one failure, without the tab.
TEST(Report, AFailureAndItsSystemTextAreOneFailure)
{
    load_no_adapters();
    const std::string json = report_of();
    const std::size_t adapter = json.find(R"("adapter":{"status":"unavailable")");
    ASSERT_NE(adapter, std::string::npos) << json;
    // Searching from the adapter's entry finds the failures listed under it rather than those of
    // the host source before it.
    const std::size_t failures = json.find(R"("failures":[)", adapter);
    ASSERT_NE(failures, std::string::npos) << json;
    const std::string listed = json.substr(failures, json.find(']', failures) - failures);
    // The failure's two lines are joined as one text: the indented system line follows "; " with
    // its tab dropped.
    EXPECT_TRUE(has(listed, R"({"code":2018,"text":"Query of the network adapters failed with error 232; Error: )")) << listed;
    // No failure's text may start with the system's line, which would mean that line had been
    // listed as a failure of its own.
    EXPECT_FALSE(has(listed, R"("text":"?Error)")) << listed;
    EXPECT_FALSE(has(listed, R"("text":"Error)")) << listed;
}

// The interfaces that are no adapters are named too, so that a support desk sees that the VPN's
// or the container engine's interface was there and counted for nothing; a listing that fails
// says so rather than showing none.
TEST(Report, NamesTheInterfacesThatAreNoAdapters)
{
    load_office_desktop();
    // Naming the adapter eth0 makes the eth0 interface match it, so only lo and docker0 should be
    // listed as other interfaces.
    fake_platform().adapters[0].name = L"eth0";
    fake_platform().interfaces = {{"lo", 772}, {"eth0", 1}, {"docker0", 1}};
    const std::string json = report_of();
    EXPECT_TRUE(has(json, R"("other_interfaces":[{"name":"lo","type":772,"reason":"not-an-adapter","text":")")) << json;
    // The leading "}," shows that docker0 comes after another entry, as it follows lo in the
    // interface list.
    EXPECT_TRUE(has(json, R"(},{"name":"docker0","type":1,"reason":"not-an-adapter",)")) << json;
    EXPECT_FALSE(has(json, R"({"name":"eth0","type":1,"reason")")) << json;

    load_office_desktop();
    fake_platform().interfaces_fail = true;
    // A failed listing gives null, not an empty array, so it cannot be read as "no other
    // interfaces".
    EXPECT_TRUE(has(report_of(), R"("other_interfaces":null)"));
}

TEST(Report, TextTellsTheSameFacts)
{
    load_laptop_vpn_first();
    const std::string host = program_identifier({"tarnquist"});
    load_laptop_vpn_first();
    const std::string text = report_of(REPORT_TEXT);
    EXPECT_TRUE(has(text, "Host mode: " + host + "\n")) << text;
    EXPECT_TRUE(has(text, "adapter source: taken; filtered source: skipped, description contains vpn")) << text;
    EXPECT_TRUE(has(text, "serial number: 16 characters, ending \"56  \"")) << text;
    EXPECT_FALSE(has(text, "S4EWNX0N")) << text;

    // A loopback interface, as Windows lists it: no address at all, said in words.
    load_laptop_vpn_first();
    // Only the type, name and description are set, so the report has no address to show and must
    // say so in words.
    FakeAdapter loopback;
    loopback.type = 24;
    loopback.name = L"lo";
    loopback.description = L"Software Loopback Interface 1";
    fake_platform().adapters.push_back(loopback);
    EXPECT_TRUE(has(report_of(REPORT_TEXT), "  lo: other, no address (unknown), \"Software Loopback Interface 1\"\n"));
}

// reasons is compared whole against the verdict's list, so the reasons' count and order must both
// match; an empty list means the verdict gave none.
struct QualityCase {
    const char* name;
    void (*load)();
    bool adapter_mode;
    const char* verdict;
    std::vector<std::string> reasons;
};

// Loads the office desktop with the given disk serial in place of its own.
void with_serial(const char* serial)
{
    load_office_desktop();
    set_disk_serial(serial);
}

TEST(Report, QualityVerdictsAndTheirReasons)
{
    const QualityCase cases[] = {
        {"an Ethernet adapter and a disk", load_office_desktop, false, "stable", {}},
        {"the same, adapter mode", load_office_desktop, true, "stable", {}},
        {"no adapter: a random first part", load_no_adapters, false, "ephemeral", {"random-first-part"}},
        {"no adapter, adapter mode", load_no_adapters, true, "unavailable", {"source-failed"}},
        {"a placeholder serial", [] { with_serial("To be filled by O.E.M."); }, false, "weak", {"placeholder-serial"}},
        {"a serial of one character repeated", [] { with_serial("0000000000"); }, false, "weak", {"placeholder-serial"}},
        {"a disk on USB", [] {
             load_office_desktop();
             fake_platform().disk_description = {"usb", 0, "first-in-order"};
         }, false, "weak", {"usb-disk"}},
        {"a removable medium", [] {
             load_office_desktop();
             fake_platform().disk_description = {"sata", 1, "physical-drive-0"};
         }, false, "weak", {"removable-disk"}},
        {"only a locally administered address", [] {
             load_office_desktop();
             // Setting bit 1 of the first byte (0x02) marks the desktop's only adapter as locally
             // administered.
             fake_platform().adapters[0].address[0] = 0x02;
         }, false, "weak", {"locally-administered-address"}},
        {"only current addresses", [] {
             load_office_desktop();
             fake_platform().adapters[0].address_kind = AddressKind::current;
         }, false, "weak", {"current-address-only"}},
        {"a container with its own network namespace", [] {
             load_office_desktop();
             fake_platform().environment.container = Answer::yes;
             fake_platform().environment.own_network_namespace = Answer::yes;
         }, false, "ephemeral", {"container-network-namespace"}},
        {"the disk failing", [] {
             load_office_desktop();
             fake_platform().storage_fails = true;
         }, false, "unavailable", {"source-failed"}},
    };
    for (const QualityCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.load();
        gather_report(&inputs);
        // The verdict is judged for one mode's result, but the whole inputs are passed too, so
        // facts such as the environment and the disk's description count as well.
        const Quality quality = assess_quality(c.adapter_mode ? inputs.adapter : inputs.host, inputs);
        EXPECT_STREQ(quality.verdict, c.verdict);
        std::vector<std::string> reasons(quality.reasons, quality.reasons + quality.reason_count);
        EXPECT_EQ(reasons, c.reasons);
        for (const std::string& reason : reasons) {
            // Every reason a verdict gives must have a text for people to read.
            EXPECT_STRNE(quality_reason_text(reason.c_str()), "") << reason;
        }
    }
}

TEST(Report, EnvironmentWithItsEvidence)
{
    load_office_desktop();
    EnvironmentFacts& environment = fake_platform().environment;
    environment.virtual_machine = Answer::yes;
    // snprintf, bounded by the array's size, writes a terminated name into the fixed-size field.
    std::snprintf(environment.hypervisor, sizeof environment.hypervisor, "kvm");
    environment.evidence[0] = EnvironmentEvidence{EnvironmentTopic::virtual_machine, "cpuid-hypervisor", "KVMKVMKVM"};
    environment.evidence_count = 1;
    const std::string json = report_of();
    EXPECT_TRUE(has(json, R"("virtual_machine":{"answer":"yes","hypervisor":"kvm"})")) << json;
    EXPECT_TRUE(has(json, R"("evidence":[{"topic":"virtual-machine","source":"cpuid-hypervisor","shown":"KVMKVMKVM"}])"))
        << json;
    // The container answer was never set, so it reads "no" with an empty kind.
    EXPECT_TRUE(has(json, R"("container":{"answer":"no","kind":""})")) << json;

    // The text names each kind that the evidence told.
    environment.emulated = Answer::yes;
    std::snprintf(environment.emulation, sizeof environment.emulation, "wine");
    EXPECT_TRUE(has(report_of(REPORT_TEXT), "virtual machine yes (kvm), cloud none, container no, own network namespace no, "
                                            "WSL no, emulation yes (wine)\n"));
}

// Reports of machines of every kind, each a valid instance of the published schema.
TEST(Report, EveryKindOfMachineGivesAReportOfTheSchema)
{
    // Covers masked and whole values, no adapters, no disk, and a virtual machine whose network
    // namespace answer is unknown, so that each optional or null branch of the schema is met.
    const struct {
        const char* name;
        void (*load)();
        unsigned flags;
    } machines[] = {
        {"office", load_office_desktop, 0},
        {"laptop-whole", load_laptop_vpn_first, REPORT_FULL_VALUES},
        {"no-adapters", load_no_adapters, 0},
        {"no-disk", [] {
             load_office_desktop();
             fake_platform().disk_missing = true;
         }, 0},
        {"vm", [] {
             load_wireless_only();
             EnvironmentFacts& environment = fake_platform().environment;
             environment.virtual_machine = Answer::yes;
             environment.own_network_namespace = Answer::unknown;
             environment.evidence[0] = EnvironmentEvidence{EnvironmentTopic::virtual_machine, "dmi-sys-vendor", "QEMU"};
             environment.evidence_count = 1;
         }, 0},
    };
    ReportFiles reports;
    for (const auto& machine : machines) {
        machine.load();
        const std::string json = report_of(machine.flags);
        // Each report is kept under its machine's name, and the schema is checked once over all of
        // them after the loop.
        ASSERT_TRUE(reports.add(machine.name, json));
    }
    const SchemaCheck checked = reports.check();
    // Skips only when no checker can be run; any other result that is not valid fails the test.
    if (checked == SchemaCheck::unavailable) {
        GTEST_SKIP() << "python3-jsonschema is not installed";
    }
    EXPECT_EQ(checked, SchemaCheck::valid) << "a report fails the schema (see above)";
}

}  // namespace
