// The program's command line over a fake machine: which mode each argument vector selects, the
// banner that ends a run before the machine is touched, and the program's name in messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "golden_lines.h"
#include "machines.h"
#include "program_run.h"

namespace {

const char* const BANNER = "\nVELDORN get Computer ID (v2.0r2)\n\nUsage: tarnquist\n\n";

// The command line: which mode each argument vector selects, or the banner it prints.
struct CommandCase {
    std::vector<std::string> args;
    const char* out;  // the laptop's host or adapter line, or "" for the banner cases
    const char* err;
};

TEST(CommandLine, ModesOptionsAndBanner)
{
    const char* host = GOLDEN[1].host_line;
    const char* adapter = GOLDEN[1].adapter_line;
    const CommandCase cases[] = {
        {{"tarnquist"}, host, ""},
        {{"tarnquist", "--mac"}, adapter, ""},
        {{"tarnquist", "--disk"}, host, ""},
        {{"tarnquist", "--mac", "--disk"}, host, ""},
        {{"tarnquist", "--disk", "--mac"}, adapter, ""},
        {{"tarnquist", "--mac", "-s"}, host, ""},
        {{"tarnquist", "-s", "--mac"}, host, ""},
        {{"tarnquist", "-m", "--disk"}, adapter, ""},
        {{"tarnquist", "-ms"}, host, ""},
        {{"tarnquist", "-sm"}, adapter, ""},
        {{"tarnquist", "-m", "-s", "-m"}, adapter, ""},
        {{"tarnquist", "--verbose"}, host, ""},
        {{"tarnquist", "--verbose", "-m"}, adapter, ""},
        {{"tarnquist", "--", "-m"}, adapter, ""},
        {{"tarnquist", "file", "-m"}, host, ""},
        {{"tarnquist", "-", "-m"}, host, ""},
        {{"tarnquist", "-x"}, "", "tarnquist: illegal option -- x\n"},
        {{"tarnquist", "-m", "-x"}, "", "tarnquist: illegal option -- x\n"},
        {{"./bin/tq", "-:"}, "", "./bin/tq: illegal option -- :\n"},
        {{"tarnquist", "-h"}, "", "tarnquist: option requires an argument -- h\n"},
        {{"tarnquist", "-mp"}, "", "tarnquist: option requires an argument -- p\n"},
        {{"tarnquist", "-h", "value"}, "", ""},
        {{"tarnquist", "-hvalue", "-m"}, "", ""},
        {{"tarnquist", "-e"}, "", ""},
        {{"tarnquist", "-V"}, "", ""},
        {{"tarnquist", "-?"}, "", ""},
        {{"tarnquist", "--mac", "-V"}, "", ""},
    };
    for (const CommandCase& c : cases) {
        std::string joined;
        for (const std::string& argument : c.args) {
            joined += argument + " ";
        }
        SCOPED_TRACE(joined);
        load_laptop();
        const ProgramRun run = run_program(c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.out);
        const bool banner = std::strlen(c.out) == 0;
        EXPECT_EQ(run.err, std::string(c.err) + (banner ? BANNER : ""));
        // The banner ends the run before anything of the machine is touched.
        EXPECT_EQ(fake_platform().socket_starts, banner ? 0 : 1);
        EXPECT_EQ(fake_platform().socket_stops, banner ? 0 : 1);
    }
}

TEST(CommandLine, ProgramNameAsPassedInMessages)
{
    load_laptop();
    const ProgramRun run = run_program({"C:\\Tools\\tarnquist.exe", "-q"});
    EXPECT_EQ(run.err, std::string("C:\\Tools\\tarnquist.exe: illegal option -- q\n") + BANNER);
}

TEST(CommandLine, EmptyArgumentVector)
{
    load_laptop();
    const ProgramRun run = run_program({});
    EXPECT_EQ(run.out, GOLDEN[1].host_line);
}

}  // namespace
