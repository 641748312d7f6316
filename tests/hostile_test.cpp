// The Linux program run as a careless or hostile system would run it: few file descriptors, a
// small stack, a user database or sysfs files bound to endless devices and FIFOs, and a very long
// command line. Each run must end, print one line, and tell a failure for what it is.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "command_run.h"
#include "line_shape.h"
#include "other_trees.h"

namespace {

bool command_works(const std::string& command) { return run_command(command + " >/dev/null 2>&1").status == 0; }

std::string one_line(const std::string& output)
{
    const std::size_t end = output.find('\n');
    return end == std::string::npos ? output : output.substr(0, end + 1);
}

// Runs the shipping program at -O2 of the release tree: no sanitizer changes its stack or its
// descriptors.
class Hostile : public testing::Test {
protected:
    void SetUp() override
    {
        const TreeFile program = release_file("tarnquist-o2");
        if (!program.missing.empty()) {
            GTEST_SKIP() << program.missing;
        }
        program_ = program.path;
    }

    std::string program_;
};

TEST_F(Hostile, FourDescriptorsGiveTheSystemsErrorNotAnEmptyMachine)
{
    // Descriptors that the test runner leaves open would count against the limit.
    const std::string close_inherited = "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ";
    if (!command_works(close_inherited + "prlimit --nofile=4 /bin/true")) {
        GTEST_SKIP() << "prlimit cannot lower the descriptor limit here";
    }
    // Descriptors 0 to 2 are taken. With four, the listing of the interfaces takes the last one
    // and the first file under an interface fails with EMFILE, while the disk lookup, which holds
    // one descriptor at a time, still reads its disk: host mode then has its random first part.
    // With three, every read fails with EMFILE, the disk's too.
    for (const char* limit : {"4", "3"}) {
        for (const char* mode : {"-m", "-s"}) {
            SCOPED_TRACE(std::string(mode) + ", descriptors " + limit);
            const Finished run = run_command(close_inherited + "TARNQUIST_VERBOSE=1 prlimit --nofile=" + limit + " " +
                                             program_ + " " + mode + " 2>&1");
            EXPECT_EQ(run.status, 0);
            EXPECT_NE(run.out.find("Query of the network adapters failed with error 24\n\tError: Too many open files\n"),
                      std::string::npos)
                << run.out;
            EXPECT_EQ(run.out.find("reports no network adapter at all"), std::string::npos) << run.out;
            const bool disk_read = std::string(mode) == "-s" && std::string(limit) == "4";
            const std::size_t line = run.out.rfind("ComputerID: ");
            ASSERT_NE(line, std::string::npos) << run.out;
            LineShape shape{};
            EXPECT_EQ(parse_line(run.out.substr(line), &shape), "") << run.out;
            EXPECT_EQ(shape.failure, !disk_read) << run.out;
            EXPECT_EQ(shape.random_first, disk_read) << run.out;
            if (std::string(mode) == "-s") {
                EXPECT_EQ(run.out.find("Reading the disks failed with error 24\n") != std::string::npos, !disk_read)
                    << run.out;
            }
        }
    }
}

// Small limits on the stack and on the data: the program needs little of either (its static
// data is a few pages, not hundreds of KiB), so it starts, ends normally and prints the line it
// prints without them; at verbosity 3 on the stack, whose deepest calls are the trace lines.
TEST_F(Hostile, SmallStackAndDataLimitsAreEnough)
{
    const struct {
        const char* what;
        const char* limit;
        const char* environment;
    } cases[] = {
        {"16 KiB of stack", "--stack=16384", "TARNQUIST_VERBOSE=3 "},
        {"650 kB of data", "--data=650000", ""},
    };
    for (const auto& c : cases) {
        if (!command_works(std::string("prlimit ") + c.limit + " /bin/true")) {
            GTEST_SKIP() << "prlimit cannot lower the limit here: prlimit " << c.limit;
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* mode : {"-s", "-m"}) {
            SCOPED_TRACE(mode);
            // The arguments and the environment are copied onto the stack before main runs, and
            // count against its limit: both runs get an empty environment, so the caller's (a
            // test runner's, a CI job's) cannot eat the program's 16 KiB.
            const Finished plain = run_command("env -i " + program_ + " " + mode);
            const Finished small = run_command("env -i " + std::string(c.environment) + "prlimit " + c.limit + " " +
                                               program_ + " " + mode + " 2>/dev/null");
            ASSERT_EQ(small.status, 0) << "the run did not end normally";
            EXPECT_EQ(stable_part(small.out), stable_part(plain.out));
        }
    }
}

// Runs script as root in a private mount namespace, where bind mounts touch no one else.
Finished in_mount_namespace(const std::string& script)
{
    return run_command("unshare -m --propagation private sh -c '" + script + "' 2>&1");
}

bool mount_namespaces_work()
{
    return in_mount_namespace("mount --bind /dev/null /dev/null").status == 0;
}

TEST_F(Hostile, EndlessOrBlockingFilesDoNotHoldTheRun)
{
    if (!mount_namespaces_work()) {
        GTEST_SKIP() << "no private mount namespace with bind mounts here (unshare -m needs root)";
    }
    const std::string fifo = testing::TempDir() + "tarnquist_fifo";
    std::remove(fifo.c_str());
    ASSERT_EQ(run_command("mkfifo " + fifo).status, 0);
    // The user entry is not folded, so a user database that cannot be read changes nothing.
    for (const char* mode : {"-m", "-s"}) {
        const std::string expected = stable_part(one_line(run_command(program_ + " " + mode).out));
        for (const std::string& source : {std::string("/dev/zero"), fifo}) {
            SCOPED_TRACE(std::string(mode) + " with /etc/passwd bound to " + source);
            const Finished run = in_mount_namespace("mount --bind " + source + " /etc/passwd && timeout 20 " +
                                                    program_ + " " + mode);
            ASSERT_NE(run.status, 124) << "the run hung";
            EXPECT_EQ(run.status, 0) << run.out;
            EXPECT_EQ(stable_part(run.out), expected);
        }
    }
    // Every attribute of every interface and disk the layer may read, bound to an endless device
    // or to a FIFO: the run ends and prints one line.
    for (const std::string& source : {std::string("/dev/zero"), fifo}) {
        SCOPED_TRACE("sysfs attributes bound to " + source);
        const std::string binds =
            "for f in /sys/class/net/*/address /sys/class/net/*/type /sys/class/net/*/ifindex "
            "/sys/class/net/*/addr_len /sys/block/*/removable /sys/block/*/serial /sys/block/*/device/serial; do "
            "[ -f \"$f\" ] && mount --bind " +
            source + " \"$f\"; done; ";
        for (const char* mode : {"-m", "-s"}) {
            const Finished run = in_mount_namespace(binds + "timeout 20 " + program_ + " " + mode + " 2>/dev/null");
            ASSERT_NE(run.status, 124) << "the run hung";
            EXPECT_EQ(run.status, 0) << run.out;
            LineShape shape;
            EXPECT_EQ(parse_line(run.out, &shape), "") << run.out;
        }
    }
    std::remove(fifo.c_str());
}

// 100,000 arguments: every "--" argument is removed and the result is the same as without them.
// How long it takes is the benchmark's concern.
TEST_F(Hostile, AHundredThousandLongArgumentsChangeNothing)
{
    for (const char* mode : {"-m", "-s"}) {
        SCOPED_TRACE(mode);
        const std::string expected = stable_part(run_command(program_ + " " + mode).out);
        const Finished run = run_command(program_ + " " + mode + " $(yes -- --unknown | head -n 100000) --disk 2>&1");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(stable_part(run.out), stable_part(run_command(program_ + " --disk " + mode).out));
        EXPECT_EQ(stable_part(run.out), expected);
    }
}

// Standard output that takes nothing: the status is 1 and one line on the standard error says
// why, in the system's words.
TEST_F(Hostile, OutputThatCannotBeWrittenIsSaidOnTheErrorStream)
{
    const std::string read_only = testing::TempDir() + "tarnquist-i17-disk-read-only";
    ASSERT_EQ(run_command("touch " + read_only).status, 0);
    const struct {
        const char* what;
        std::string redirection;
        const char* reason;
    } cases[] = {
        {"a full device", ">/dev/full", "No space left on device"},
        {"closed", ">&-", "Bad file descriptor"},
        {"open for reading only", "1<" + read_only, "Bad file descriptor"},
    };
    for (const auto& c : cases) {
        for (const char* mode : {"-m", "-s"}) {
            SCOPED_TRACE(std::string(c.what) + " " + mode);
            // The error stream goes to a pipe that the shell reads; the output goes where asked.
            const Finished run = run_command("{ " + program_ + " " + mode + " " + c.redirection + "; echo \"status $?\"; } 2>&1");
            EXPECT_EQ(run.out, std::string("tarnquist: the identifier could not be written to the standard output: ") +
                                   c.reason + "\nstatus 1\n");
        }
    }
    std::remove(read_only.c_str());
}

// A chroot or container without sysfs: both sides report the read failure at level 1, and no
// disk's serial is taken from anywhere else.
TEST_F(Hostile, NoSysfsIsAReadFailureOnBothSides)
{
    if (!mount_namespaces_work()) {
        GTEST_SKIP() << "no private mount namespace with bind mounts here (unshare -m needs root)";
    }
    const Finished run = in_mount_namespace("mount -t tmpfs tarnquist-i17-disk /sys && TARNQUIST_VERBOSE=1 " +
                                            program_ + " -s");
    EXPECT_NE(run.out.find("Query of the network adapters failed with error 2\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Reading the disks failed with error 2\n\tError: No such file or directory\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("ComputerID: Cannot get ComputerID\n"), std::string::npos) << run.out;
}

}  // namespace
