// tarnquist.exe under Wine against the core over the fake platform.
//
// Wine reports each Linux network interface as an adapter whose description is the
// interface's name, listed by interface index, so a network namespace with chosen interfaces
// stands for a Windows machine with chosen adapters. The program run there must print exactly
// what the core prints in-process when the fake platform holds the same adapters, processor
// and disk: any field that the Win32 layer reads wrongly (address, length, type, description,
// order, processor registers, storage answer) changes the output.

#include <cpuid.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "other_trees.h"
#include "platform/platform.h"
#include "program_run.h"

namespace {

const TreeFile WINDOWS_EXE = windows_file("tarnquist.exe");
// The C example linked against tarnquist.dll, beside which the DLL is built.
const TreeFile WINDOWS_EXAMPLE = windows_file("examples/computer_id.exe");
const TreeFile WINDOWS_DLL = windows_file("tarnquist.dll");
const TreeFile WINDOWS_EXPLAIN = windows_file("tarnquist-explain.exe");

std::string read_file(const std::string& path)
{
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return text;
    }
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        text.append(chunk, got);
    }
    std::fclose(file);
    return text;
}

int shell(const std::string& command)
{
    const int raw = std::system(command.c_str());
    return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

bool have_command(const char* name)
{
    return shell(std::string("command -v ") + name + " >/dev/null 2>&1") == 0;
}

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Every line feed after a carriage return, as the Windows runtime writes a text in text mode.
bool crlf_lines_only(const std::string& text)
{
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        if (at == 0 || text[at - 1] != '\r') {
            return false;
        }
    }
    return !text.empty();
}

// What the Windows runtime writes for a text written in text mode.
std::string with_crlf(const std::string& text)
{
    std::string converted;
    for (const char c : text) {
        if (c == '\n') {
            converted += '\r';
        }
        converted += c;
    }
    return converted;
}

// One network namespace, removed again with the object.
class Namespace {
public:
    explicit Namespace(const char* role)
        : name_("tarnquist-" + std::string(role) + "-" + std::to_string(getpid()))
    {
        created_ = shell("ip netns add " + name_ + " 2>/dev/null") == 0;
    }
    ~Namespace()
    {
        if (created_) {
            shell("ip netns delete " + name_ + " 2>/dev/null");
        }
    }
    Namespace(const Namespace&) = delete;
    Namespace& operator=(const Namespace&) = delete;

    bool created() const { return created_; }
    const std::string& name() const { return name_; }

    // Runs `ip -n NAME <arguments>`; returns its exit status.
    int ip(const std::string& arguments) const { return shell("ip -n " + name_ + " " + arguments); }

private:
    std::string name_;
    bool created_ = false;
};

// The interfaces of the namespace that stands for a machine with several adapters. Each
// index is given, and the bridges are made out of index order, because Wine lists the
// interfaces by index and the expected adapter order below is that order.
const char* const LAN_LINKS[] = {
    // Listed first, but left out of the filtered source by their descriptions: "rndis", and
    // "vpn" in capitals. The adapter source takes both.
    "link add name rndis0 index 2 address 02:5e:10:00:00:02 type veth "
    "peer name VPN-link index 3 address 02:5e:10:00:00:03",
    "link add name lan1 index 5 address 02:5e:10:00:00:05 type bridge",
    // The first Ethernet adapter that no keyword excludes: the filtered source's choice.
    "link add name br-wan index 4 address 02:5e:10:00:00:04 type bridge",
    // The address of br-wan again: one entry in the adapter source.
    "link add name lan2 index 6 address 02:5e:10:00:00:04 type bridge",
};

// The adapters that Wine reports for a namespace: the loopback interface (type 24, address
// length 0) first, then the links above in index order, each one as Ethernet (veth and
// bridge alike), whether up or down.
FakeAdapter wine_loopback()
{
    return FakeAdapter{24, {0, 0, 0, 0, 0, 0}, L"lo", 0};
}

FakeAdapter ethernet(std::uint8_t last, const wchar_t* name)
{
    return FakeAdapter{ADAPTER_TYPE_ETHERNET, {0x02, 0x5e, 0x10, 0x00, 0x00, last}, name};
}

std::vector<FakeAdapter> lan_adapters()
{
    return {wine_loopback(),           ethernet(0x02, L"rndis0"), ethernet(0x03, L"VPN-link"),
            ethernet(0x04, L"br-wan"), ethernet(0x05, L"lan1"),   ethernet(0x04, L"lan2")};
}

// The processor as the real instruction reports it: the program executes the same
// instruction under Wine.
void copy_real_processor(FakePlatform& fake)
{
    for (const std::uint32_t leaf : {0x1u, 0x80000000u, 0x80000002u, 0x80000003u, 0x80000004u}) {
        std::array<std::uint32_t, 4> registers{};
        __cpuid(leaf, registers[0], registers[1], registers[2], registers[3]);
        fake.cpuid[leaf] = registers;
    }
}

std::string unix_user_name()
{
    const passwd* entry = getpwuid(geteuid());
    return entry != nullptr ? entry->pw_name : "";
}

struct Scenario {
    const char* title;
    bool lan;                             // the namespace of LAN_LINKS, or one with lo only
    std::vector<std::string> arguments;
    bool verbose;                         // TARNQUIST_VERBOSE=1
    const char* expected_in_output;       // a part of the line that shows which path ran
    bool expect_diagnostics;
};

// The core over the fake platform given what Wine reports in the scenario's namespace.
// The error number and text of Wine's loader for a library it will not load.
constexpr std::uint32_t MODULE_NOT_FOUND = 126;
const char* const MODULE_NOT_FOUND_TEXT = "Module not found.\r\n";

// With query_error, every adapter query fails with that number and Wine's text for it.
ProgramRun run_core(const Scenario& scenario, std::uint32_t query_error = 0)
{
    reset_fake_platform();
    FakePlatform& fake = fake_platform();
    if (query_error != 0) {
        fake.query_results.assign(8, query_error);
        fake.error_texts[query_error] = MODULE_NOT_FOUND_TEXT;
    }
    fake.adapters = scenario.lan ? lan_adapters() : std::vector<FakeAdapter>{wine_loopback()};
    // Wine passes on the Unix login name; the identifier does not fold the user entry anyway.
    fake.user_name = unix_user_name();
    copy_real_processor(fake);
    // Wine opens \\.\PhysicalDrive0 and answers the storage query with a descriptor that
    // names no serial number.
    set_disk_serial(nullptr);

    std::vector<std::string> arguments{"tarnquist"};
    arguments.insert(arguments.end(), scenario.arguments.begin(), scenario.arguments.end());
    return run_program(arguments, scenario.verbose ? "1" : nullptr);
}

// How a Wine run is started, beyond its scenario.
struct Start {
    std::string program = WINDOWS_EXE.path;
    std::string environment;  // more NAME=value words
    bool terminal = false;    // standard input on a terminal of its own, output still captured
};

class WineRun : public testing::Test {
protected:
    // One Wine prefix for the whole program: its first start takes a while.
    static void SetUpTestSuite()
    {
        if (!WINDOWS_EXE.missing.empty()) {
            skip_reason_ = WINDOWS_EXE.missing;
            return;
        }
        if (!have_command("wine") || !have_command("wineserver")) {
            skip_reason_ = "wine is not installed: install the packages wine and wine64";
            return;
        }
        if (!have_command("ip")) {
            skip_reason_ = "ip is not installed: install the package iproute2";
            return;
        }
        if (geteuid() != 0) {
            skip_reason_ = "network namespaces (ip netns) need root: run make test as root";
            return;
        }
        char pattern[] = "/tmp/tarnquist-wine.XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            skip_reason_ = "cannot make a temporary directory for the Wine prefix";
            return;
        }
        prefix_ = pattern;
        boot_status_ = shell(wine_env() + "timeout 600 wineboot -i >'" + prefix_ + "/boot.log' 2>&1");
        stop_wineserver();
    }

    static void TearDownTestSuite()
    {
        if (!prefix_.empty()) {
            stop_wineserver();
            shell("rm -rf '" + prefix_ + "'");
            prefix_.clear();
        }
    }

    void SetUp() override
    {
        if (!skip_reason_.empty()) {
            GTEST_SKIP() << skip_reason_;
        }
        // A Wine that cannot start its prefix here (no display of its own is needed, but some
        // sandboxes lack what wineserver wants) says nothing about the program.
        if (boot_status_ != 0) {
            GTEST_SKIP() << "wineboot -i failed, Wine cannot run here; see " << prefix_ << "/boot.log";
        }
    }

    static std::string wine_env()
    {
        return "env -u TARNQUIST_VERBOSE WINEPREFIX='" + prefix_ + "' WINEDEBUG=-all ";
    }

    // The server and the device process that answers the adapter query live in the network
    // namespace of the run that started them, so every run gets fresh ones.
    static void stop_wineserver()
    {
        shell(wine_env() + "wineserver -k >/dev/null 2>&1");
        shell(wine_env() + "wineserver -w >/dev/null 2>&1");
    }

    static ProgramRun run_wine(const Namespace& space, const Scenario& scenario, const Start& start = Start{})
    {
        std::string command = wine_env() + start.environment + " ";
        if (scenario.verbose) {
            command += "TARNQUIST_VERBOSE=1 ";
        }
        std::string program = "wine '" + start.program + "'";
        for (const std::string& argument : scenario.arguments) {
            program += " " + argument;
        }
        const std::string out = prefix_ + "/out";
        const std::string err = prefix_ + "/err";
        program += " >'" + out + "' 2>'" + err + "'";
        if (start.terminal) {
            // script gives the program a new pseudo-terminal that stays open: a program that
            // waited for Enter there would meet the timeout.
            command += "timeout 120 script -qec \"" + program + "\" /dev/null </dev/null >/dev/null";
        } else {
            command += "timeout 300 " + program;
        }
        ProgramRun run{};
        // Under load, Wine now and then fails to start a program at all: a nonzero status, no
        // output and nothing on standard error but Wine's own lines. That says nothing about the
        // program, so such a start is made once more, and what Wine said is kept in the log.
        for (int attempt = 1;; ++attempt) {
            run.status = shell("ip netns exec " + space.name() + " " + command);
            stop_wineserver();
            run.out = read_file(out);
            const std::string raw_err = read_file(err);
            run.err = without_wine_notices(raw_err);
            if (attempt == 2 || run.status == 0 || !run.out.empty() || !run.err.empty()) {
                return run;
            }
            std::fprintf(stderr, "Wine did not start %s (status %d), starting it again; Wine said:\n%s\n",
                         start.program.c_str(), run.status, raw_err.c_str());
        }
    }

    // Wine's own service processes share the program's standard error stream, and one of them
    // now and then reports a crash of its own ("wine: Unhandled page fault ...") while the
    // program runs to its correct end. Such lines come from Wine's loader, never from the
    // program, whose status and output stay compared in full.
    static std::string without_wine_notices(const std::string& text)
    {
        std::string kept;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            end = end == std::string::npos ? text.size() : end + 1;
            if (text.compare(start, 6, "wine: ") != 0) {
                kept.append(text, start, end - start);
            }
            start = end;
        }
        return kept;
    }

    static std::string prefix_;
    static std::string skip_reason_;
    static int boot_status_;
};

std::string WineRun::prefix_;
std::string WineRun::skip_reason_;
int WineRun::boot_status_ = -1;

// Why the namespace of LAN_LINKS cannot be made here, or empty when it is made.
std::string make_lan(const Namespace& lan)
{
    if (!lan.created()) {
        return "cannot create network namespaces here (ip netns add needs CAP_SYS_ADMIN)";
    }
    for (const char* link : LAN_LINKS) {
        if (lan.ip(link) != 0) {
            return std::string("cannot create veth or bridge interfaces here: ip ") + link;
        }
    }
    return "";
}

TEST_F(WineRun, ProgramUnderWineMatchesCoreOverSameAdapters)
{
    Namespace lan("lan");
    Namespace bare("bare");
    if (!bare.created()) {
        GTEST_SKIP() << "cannot create network namespaces here (ip netns add needs CAP_SYS_ADMIN)";
    }
    const std::string lan_missing = make_lan(lan);
    if (!lan_missing.empty()) {
        GTEST_SKIP() << lan_missing;
    }

    const Scenario scenarios[] = {
        // The filtered source passes over rndis0 and VPN-link and takes br-wan: flags 2.
        {"adapter mode", true, {"-m"}, false, "-MDAy-", false},
        // The adapters are there, but Wine's disk has no serial number: report 2019, and no
        // second part.
        {"host mode", true, {}, true, "ComputerID: Cannot get ComputerID\n", true},
        // Only the loopback interface: report 2020, and no first part.
        {"adapter mode, no adapter", false, {"-m"}, true, "ComputerID: Cannot get ComputerID\n", true},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.title);
        const ProgramRun expected = run_core(scenario);
        // The comparison below means something only when the core took the intended path.
        ASSERT_NE(expected.out.find(scenario.expected_in_output), std::string::npos)
            << "core printed: " << expected.out;
        ASSERT_EQ(!expected.err.empty(), scenario.expect_diagnostics)
            << "core reported: " << expected.err;

        const ProgramRun actual = run_wine(scenario.lan ? lan : bare, scenario);
        EXPECT_EQ(actual.status, expected.status);
        EXPECT_EQ(actual.out, with_crlf(expected.out));
        EXPECT_EQ(actual.err, with_crlf(expected.err));
    }
}

// A library planted beside the program, under the name of a system library that is no
// KnownDLL, with Wine told to prefer a native library to its own: the program must not load
// it, and prints exactly the line of a run without it.
TEST_F(WineRun, LibraryPlantedBesideTheProgramIsNeverLoaded)
{
    Namespace lan("planted");
    const std::string lan_missing = make_lan(lan);
    if (!lan_missing.empty()) {
        GTEST_SKIP() << lan_missing;
    }
    const std::string downloads = prefix_ + "/Downloads";
    const std::string fixtures = std::string(TARNQUIST_FIXTURES_DIR) + "/windows";
    ASSERT_EQ(shell("mkdir -p '" + downloads + "' && cp '" + WINDOWS_EXE.path + "' '" + downloads +
                    "/' && x86_64-w64-mingw32-gcc -O2 -shared -o '" + downloads + "/IPHLPAPI.DLL' '" + fixtures +
                    "/planted_iphlpapi.c' && x86_64-w64-mingw32-gcc -O2 -o '" + downloads + "/imports.exe' '" +
                    fixtures + "/imports_iphlpapi.c' -liphlpapi"),
              0);
    // The planted library marks this file when it is loaded; Wine names it by drive Z:.
    const std::string mark = downloads + "/planted-library-ran";
    std::string windows_mark = "Z:" + mark;
    for (char& c : windows_mark) {
        c = c == '/' ? '\\' : c;
    }
    Start planted;
    planted.environment = "WINEDLLOVERRIDES=iphlpapi=n,b TARNQUIST_PLANTED_MARK='" + windows_mark + "'";

    // A program that imports the library by name loads the planted one: the trap is set.
    planted.program = downloads + "/imports.exe";
    const ProgramRun trap = run_wine(lan, Scenario{"trap", true, {}, false, "", false}, planted);
    ASSERT_EQ(access(mark.c_str(), F_OK), 0) << "the planted library was not loaded by a program that imports it; "
                                                "output: " << trap.out << trap.err;
    ASSERT_EQ(std::remove(mark.c_str()), 0);

    // Adapter mode with diagnostics: a planted query would give the failure line and report 2018.
    const Scenario scenario{"adapter mode", true, {"-m"}, true, "-MDAy-", false};
    const ProgramRun clean = run_wine(lan, scenario);
    ASSERT_NE(clean.out.find(scenario.expected_in_output), std::string::npos) << clean.out << clean.err;
    planted.program = downloads + "/tarnquist.exe";
    const ProgramRun run = run_wine(lan, scenario, planted);
    EXPECT_NE(access(mark.c_str(), F_OK), 0) << "tarnquist.exe loaded the planted library";
    EXPECT_EQ(run.status, clean.status);
    EXPECT_EQ(run.out, clean.out);
    EXPECT_EQ(run.err, clean.err);
}

// When the adapter library cannot be loaded from System32 (Wine told to load no IPHLPAPI.DLL
// at all), the adapter query fails as it does when the system refuses it: the system's error
// number and text, and the line of a machine without adapters, even though the namespace has
// some. Nothing else is tried.
TEST_F(WineRun, AdapterLibraryThatCannotBeLoadedFailsLikeTheQuery)
{
    Namespace lan("unloadable");
    const std::string lan_missing = make_lan(lan);
    if (!lan_missing.empty()) {
        GTEST_SKIP() << lan_missing;
    }
    const Scenario scenarios[] = {
        {"adapter mode", true, {"-m"}, true, "ComputerID: Cannot get ComputerID\n", true},
        {"host mode", true, {}, true, "ComputerID: Cannot get ComputerID\n", true},
    };
    Start unloadable;
    unloadable.environment = "WINEDLLOVERRIDES=iphlpapi=";
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.title);
        const ProgramRun expected = run_core(scenario, MODULE_NOT_FOUND);
        ASSERT_NE(expected.out.find(scenario.expected_in_output), std::string::npos) << expected.out;
        ASSERT_NE(expected.err.find("error 126"), std::string::npos) << expected.err;
        const ProgramRun actual = run_wine(lan, scenario, unloadable);
        EXPECT_EQ(actual.status, expected.status);
        EXPECT_EQ(actual.out, with_crlf(expected.out));
        EXPECT_EQ(actual.err, with_crlf(expected.err));
    }
}

// Output captured while the standard input is a terminal: the console is not the program's
// own, and it never waits for Enter.
TEST_F(WineRun, CapturedOutputNeverWaits)
{
    Namespace bare("console");
    if (!bare.created()) {
        GTEST_SKIP() << "cannot create network namespaces here (ip netns add needs CAP_SYS_ADMIN)";
    }
    const Scenario scenario{"host mode", false, {}, false, "ComputerID: ", false};
    const ProgramRun expected = run_wine(bare, scenario);
    Start terminal;
    terminal.terminal = true;
    const ProgramRun run = run_wine(bare, scenario, terminal);
    EXPECT_EQ(run.status, 0) << "124: the program waited";
    EXPECT_NE(run.out.find(scenario.expected_in_output), std::string::npos);
    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(run.err, "");
}

// A program of a vendor's, linked against tarnquist.dll, prints under Wine what tarnquist.exe
// prints on the same machine: the DLL's exports, its platform layer and its copy of the core.
TEST_F(WineRun, LibraryDllGivesWhatTheProgramPrints)
{
    for (const TreeFile& file : {WINDOWS_EXAMPLE, WINDOWS_DLL}) {
        if (!file.missing.empty()) {
            GTEST_SKIP() << file.missing;
        }
    }
    Namespace lan("lib");
    const std::string lan_missing = make_lan(lan);
    if (!lan_missing.empty()) {
        GTEST_SKIP() << lan_missing;
    }
    // The DLL beside the program that loads it, as a vendor ships them.
    const std::string folder = prefix_ + "/vendor";
    ASSERT_EQ(shell("mkdir -p '" + folder + "' && cp '" + WINDOWS_EXAMPLE.path + "' '" + WINDOWS_DLL.path + "' '" + folder + "/'"),
              0);
    Start example;
    example.program = folder + "/computer_id.exe";

    const Scenario scenarios[] = {
        {"adapter mode", true, {"-m"}, false, "-MDAy-", false},
        {"host mode", true, {}, false, "ComputerID: Cannot get ComputerID", false},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.title);
        const ProgramRun program = run_wine(lan, scenario);
        const ProgramRun library = run_wine(lan, scenario, example);
        ASSERT_NE(program.out.find(scenario.expected_in_output), std::string::npos) << program.out;
        EXPECT_EQ(library.status, 0);
        EXPECT_EQ(library.out, program.out);
        EXPECT_EQ(library.err, "");
    }
}

}  // namespace

namespace {

// The published schema's validator on a report kept in a file: its exit status, 77 where
// python3-jsonschema is missing.
int validate_report(const std::string& file)
{
    return shell("/usr/bin/python3 '" + std::string(TARNQUIST_SOURCE_DIR) + "/tests/tools/validate_report.py' '" +
                 std::string(TARNQUIST_SOURCE_DIR) + "/docs/schema/tarnquist-report-1.schema.json' '" + file + "'");
}

// The identifier the program's line holds, or "" for its failure line.
std::string identifier_of(const ProgramRun& run)
{
    const std::string prefix = "ComputerID: ";
    if (run.out.compare(0, prefix.size(), prefix) != 0 || run.out.size() < prefix.size() + 2 ||
        run.out.compare(run.out.size() - 2, 2, "\r\n") != 0) {
        return "(the line " + run.out + ")";
    }
    const std::string line = run.out.substr(prefix.size(), run.out.size() - prefix.size() - 2);
    return line == "Cannot get ComputerID" ? "" : line;
}

// tarnquist-explain.exe under Wine, on a machine of several adapters and on one without: its
// JSON report is valid against the published schema, whole values shown with --full alone; the
// text, its default, tells the same facts for a person in lines Windows shows. Both name the
// identifiers that tarnquist.exe prints there, each adapter the namespace has, and its address
// masked.
TEST_F(WineRun, ExplainProgramGivesAReportOfTheSchema)
{
    if (!WINDOWS_EXPLAIN.missing.empty()) {
        GTEST_SKIP() << WINDOWS_EXPLAIN.missing;
    }
    Namespace lan("explain");
    Namespace bare("explain-bare");
    const std::string lan_missing = make_lan(lan);
    if (!lan_missing.empty() || !bare.created()) {
        GTEST_SKIP() << lan_missing;
    }
    Start explain;
    explain.program = WINDOWS_EXPLAIN.path;
    // Each adapter of the namespace of several (LAN_LINKS) by its name and the last byte of its
    // address; lan2 repeats br-wan's.
    const struct {
        const char* name;
        unsigned last;
    } adapters[] = {{"rndis0", 2}, {"VPN-link", 3}, {"br-wan", 4}, {"lan1", 5}, {"lan2", 4}};
    const struct {
        const char* title;
        const Namespace& space;
        bool lan;
    } machines[] = {{"several adapters", lan, true}, {"no adapter", bare, false}};
    for (const auto& machine : machines) {
        SCOPED_TRACE(machine.title);
        const auto run = [&](const char* title, std::vector<std::string> arguments, const Start& start) {
            return run_wine(machine.space, Scenario{title, machine.lan, std::move(arguments), false, "", false}, start);
        };
        const std::string host = identifier_of(run("host mode", {}, Start{}));
        const std::string adapter = identifier_of(run("adapter mode", {"-m"}, Start{}));
        // Wine's disk has no serial number: no host-mode identifier, with adapters or without.
        ASSERT_EQ(host, "");
        ASSERT_EQ(adapter.empty(), !machine.lan) << adapter;

        const ProgramRun json = run("report as JSON", {"--json"}, explain);
        const ProgramRun whole = run("report as JSON, values whole", {"--json", "--full"}, explain);
        const ProgramRun text = run("report as text", {}, explain);
        for (const ProgramRun* report : {&json, &whole, &text}) {
            EXPECT_EQ(report->status, 0) << report->err;
            EXPECT_EQ(report->err, "");
            EXPECT_TRUE(crlf_lines_only(report->out)) << report->out;
        }
        for (const ProgramRun* report : {&json, &whole}) {
            const std::string file = prefix_ + "/report.json";
            std::FILE* out = std::fopen(file.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            std::fwrite(report->out.data(), 1, report->out.size(), out);
            std::fclose(out);
            const int valid = validate_report(file);
            if (valid == 77) {
                GTEST_SKIP() << "python3-jsonschema is not installed";
            }
            EXPECT_EQ(valid, 0) << "the report fails the schema (see above): " << report->out;
            // One object on one line.
            EXPECT_EQ(report->out.find('\n'), report->out.size() - 1);
        }
        EXPECT_EQ(json.out.rfind(R"({"schema":"tarnquist-report/1","values":"masked",)", 0), 0U) << json.out;
        EXPECT_EQ(whole.out.rfind(R"({"schema":"tarnquist-report/1","values":"full",)", 0), 0U) << whole.out;
        EXPECT_EQ(text.out.rfind("tarnquist report (tarnquist-report/1), values masked\r\n", 0), 0U) << text.out;

        EXPECT_TRUE(has(json.out, R"("host":{"status":"unavailable","identifier":null,)")) << json.out;
        EXPECT_TRUE(has(text.out, "\r\nHost mode: no identifier\r\n")) << text.out;
        if (adapter.empty()) {
            EXPECT_TRUE(has(json.out, R"("adapter":{"status":"unavailable","identifier":null,)")) << json.out;
            EXPECT_TRUE(has(text.out, "\r\nAdapter mode: no identifier\r\n")) << text.out;
        } else {
            EXPECT_TRUE(has(json.out, R"("adapter":{"status":"ok","identifier":")" + adapter + "\",")) << json.out;
            EXPECT_TRUE(has(text.out, "\r\nAdapter mode: " + adapter + "\r\n")) << text.out;
        }
        for (const auto& link : adapters) {
            SCOPED_TRACE(link.name);
            char whole_address[32];
            char masked_address[32];
            std::snprintf(whole_address, sizeof whole_address, "02:5e:10:00:00:%02x", link.last);
            std::snprintf(masked_address, sizeof masked_address, "02:5e:10:...:00:%02x", link.last);
            EXPECT_EQ(has(json.out, R"("name":")" + std::string(link.name) + R"(","kind":"ethernet",)"), machine.lan);
            EXPECT_EQ(has(text.out, "\r\n  " + std::string(link.name) + ": ethernet, " + masked_address + " ("),
                      machine.lan);
            EXPECT_EQ(has(json.out, R"("address":")" + std::string(masked_address) + "\""), machine.lan);
            EXPECT_EQ(has(whole.out, R"("address":")" + std::string(whole_address) + "\""), machine.lan);
            EXPECT_FALSE(has(json.out, whole_address));
            EXPECT_FALSE(has(text.out, whole_address));
        }
    }
}

}  // namespace
