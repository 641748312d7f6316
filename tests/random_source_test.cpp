// The built program's random group where the system's generator is refused: getrandom failing
// as under a sandbox's seccomp filter (EPERM) or on a kernel without it (ENOSYS) leaves the
// generator's device, and the group still differs from run to run; with the device gone too,
// the program prints the failure line and says why, never a group of zeros.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "command_run.h"

namespace {

constexpr int SANDBOX_REFUSED = 77;
constexpr int EPERM_NUMBER = 1;
constexpr int ENOSYS_NUMBER = 38;

struct SandboxRun {
    Finished finished;
    std::string err;
};

SandboxRun run_without_generator(int getrandom_error, bool device_closed, const char* verbose)
{
    const std::string err_file = testing::TempDir() + "random_source_err." + std::to_string(getpid());
    const std::string command = std::string("TARNQUIST_VERBOSE=") + verbose + " " + TARNQUIST_RANDOM_SANDBOX + " " +
                                std::to_string(getrandom_error) + (device_closed ? " closed " : " open ") +
                                TARNQUIST_BINARY + " 2>" + err_file;
    SandboxRun run{run_command(command), read_file(err_file)};
    unlink(err_file.c_str());
    return run;
}

// "ComputerID: 0412-0007-9998-1230-YDpP-m/iM-QDcL-teA/-MDBj-YjE4\n": the random group, or "".
std::string random_group(const std::string& line)
{
    const std::string prefix = "ComputerID: ";
    if (line.size() != prefix.size() + 50 || line.compare(0, prefix.size(), prefix) != 0 ||
        line.compare(prefix.size() + 40, 4, "MDBj") != 0) {
        return "";
    }
    return line.substr(prefix.size(), 19);
}

TEST(RandomSource, GetrandomRefusedFallsBackToTheDevice)
{
    for (const int error : {EPERM_NUMBER, ENOSYS_NUMBER}) {
        SCOPED_TRACE(error);
        const SandboxRun first = run_without_generator(error, false, "0");
        if (first.finished.status == SANDBOX_REFUSED) {
            GTEST_SKIP() << first.err;
        }
        const SandboxRun second = run_without_generator(error, false, "0");
        ASSERT_EQ(first.finished.status, 0) << first.err;
        const std::string group = random_group(first.finished.out);
        ASSERT_NE(group, "") << first.finished.out;
        EXPECT_NE(group, "0000-0000-0000-0000");
        // Two draws of four values in 0..9998 agree by chance once in 10^16.
        EXPECT_NE(random_group(second.finished.out), group) << second.finished.out;
        EXPECT_EQ(first.err, "");
    }
}

TEST(RandomSource, NoGeneratorAtAllGivesTheFailureLineAndTheReason)
{
    const SandboxRun quiet = run_without_generator(ENOSYS_NUMBER, true, "0");
    if (quiet.finished.status == SANDBOX_REFUSED) {
        GTEST_SKIP() << quiet.err;
    }
    EXPECT_EQ(quiet.finished.out, "ComputerID: Cannot get ComputerID\n");
    EXPECT_EQ(quiet.finished.status, 0);
    EXPECT_EQ(quiet.err, "");

    // The device bound to /dev/null ends at once: an input/output error, told at level 1.
    const SandboxRun shown = run_without_generator(ENOSYS_NUMBER, true, "1");
    EXPECT_EQ(shown.finished.out, "ComputerID: Cannot get ComputerID\n");
    EXPECT_NE(shown.err.find("The system's random generator failed with error 5\n\tError: Input/output error\n"),
              std::string::npos)
        << shown.err;
}

}  // namespace
