// The Linux layer where only root can set the place up: a mount namespace of its own, whose
// table names the root file system's device, and another effective user. Each runs in a child
// process; without root the test skips with the reason.

#include <gtest/gtest.h>

#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "platform/environment.h"
#include "platform/environment.h"
#include "platform/platform.h"
#include "child_process.h"
#include "linux_sysfs.h"
#include "root_device.h"

namespace {

// The system's own table, in a mount namespace of this test's own: many mounts, then a new
// mount on "/" whose source names no device of this machine, so only its line can tell it.
TEST(PrivateMountTable, TheLastMountOnRootIsFoundAfterMany)
{
    const std::string folder = testing::TempDir() + "tarnquist-i17-mounts-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            _exit(77);
        }
        for (int i = 0; i < 200; ++i) {
            const std::string point = folder + "/m" + std::to_string(i);
            if (mkdir(point.c_str(), 0700) != 0 || mount("tarnquist-i17", point.c_str(), "tmpfs", 0, nullptr) != 0) {
                _exit(77);
            }
        }
        if (mount("/dev/tarnquist-i17-root", "/", "tmpfs", 0, nullptr) != 0) {
            _exit(77);
        }
        char found[64] = "";
        const int outcome = linux_root_source_in("/proc/self/mountinfo", found, sizeof found);
        _exit(outcome == 1 && std::strcmp(found, "/dev/tarnquist-i17-root") == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::filesystem::remove_all(folder);  // the mounts ended with the child's namespace
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no private mount namespace with tmpfs mounts here (needs root)";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the last mount on / was not found in /proc/self/mountinfo";
}

// A process that takes another effective user gets that user's name in its next computation,
// not the one kept.
TEST(EffectiveUser, NextComputationTakesTheNewUsersName)
{
    const passwd* other = getpwuid(65534);
    if (geteuid() != 0 || other == nullptr) {
        GTEST_SKIP() << "needs root and a user 65534 to change to";
    }
    const std::string expected = other->pw_name;
    const std::string answer = in_child([] {
        char name[512];
        std::uint32_t size = sizeof name;
        platform_user_name(name, &size);  // the root's, kept
        size = sizeof name;
        // The next computation begins a new reading.
        const bool found = seteuid(65534) == 0 && (platform_begin_reading(), platform_user_name(name, &size)) == 1;
        say(found ? name : "(none)");
    });
    EXPECT_EQ(answer, expected);
}

// Why a jail cannot be made and seen here, or nothing: it needs root, and under an emulator
// (qemu-user runs the aarch64 tests here) paths and /proc are the emulator's
// own translation, which follows neither a thread's mount namespace nor chroot into a jail
// without the emulator's files: what these tests check cannot be seen there.
std::string why_no_jail(const char* needs)
{
    if (geteuid() != 0) {
        return std::string("needs root for ") + needs;
    }
    EnvironmentFacts facts{};
    platform_environment(&facts);
    return facts.emulated == Answer::yes ? std::string("runs under an emulator (") + facts.emulation +
                                               "), whose paths do not follow a mount namespace and chroot"
                                         : "";
}

// A jail of the calling thread's own: a mount namespace of its own, a tmpfs root with the
// system's /proc and /sys bound in and no /dev, entered with chroot. Returns false where the
// system refuses a step (not root).
bool enter_jail(const std::string& jail)
{
    const std::string proc = jail + "/proc";
    const std::string sys = jail + "/sys";
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tarnquist-jail", jail.c_str(), "tmpfs", 0, nullptr) == 0 && mkdir(proc.c_str(), 0755) == 0 &&
           mkdir(sys.c_str(), 0755) == 0 && mount("/proc", proc.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
           mount("/sys", sys.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0 && chroot(jail.c_str()) == 0 &&
           chdir("/") == 0;
}

// Disk 0 as the layer finds it from where the caller stands: "<outcome> <name>".
std::string disk_zero()
{
    platform_begin_reading();
    DiskHandle disk = nullptr;
    if (platform_open_disk(0, &disk) == 0) {
        return "no disk, error " + std::to_string(platform_disk_error());
    }
    char name[64];
    platform_disk_name(disk, name, sizeof name);
    platform_close_disk(disk);
    return "disk " + std::string(name);
}

// A thread that enters a mount namespace and a root of its own is answered for where it stands,
// as a process in the same jail is, not from the main thread's mount table: that table names a
// device node the jail does not have, or the main thread's root disk on a machine with two.
TEST(ThreadsOwnMountNamespace, DiskZeroIsFoundFromTheThreadsRoot)
{
    if (const std::string why = why_no_jail("a mount namespace and chroot"); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string jail = testing::TempDir() + "tarnquist-jail-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(jail.c_str(), 0700), 0);
    disk_zero();  // the main thread's answer, and whatever it keeps, first

    const std::string process_answer = in_child([&jail] { say(enter_jail(jail) ? disk_zero() : "refused"); });
    if (process_answer == "refused") {
        rmdir(jail.c_str());
        GTEST_SKIP() << "the system refuses a private mount namespace with tmpfs, bind mounts or chroot";
    }

    std::string thread_answer;
    std::thread worker([&] { thread_answer = enter_jail(jail) ? disk_zero() : "refused"; });
    worker.join();
    rmdir(jail.c_str());
    EXPECT_EQ(thread_answer, process_answer);
    EXPECT_EQ(process_answer.compare(0, 5, "disk "), 0) << process_answer;
}

// A jail below a mount point: the mount table shown inside it has no line for "/", so the file
// system under the jail must tell where "/" rests. Each kind is set up in a child process with a
// mount namespace of its own, by shell commands that mount the file system on $M, then entered
// with chroot into $M/jail with /proc and /sys bound in.
std::string jail_below_mount_point(const std::string& commands)
{
    const std::string point = testing::TempDir() + "tarnquist-fs-jail-" + std::to_string(getpid());
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return "refused: no private mount namespace";
    }
    const std::string script = "set -e; M='" + point + "'; mkdir -p \"$M\"; " + commands + "; mkdir -p \"$M/jail\"";
    if (std::system(script.c_str()) != 0) {
        return "refused: " + commands;
    }
    const std::string jail = point + "/jail";
    const std::string proc = jail + "/proc";
    const std::string sys = jail + "/sys";
    if (mkdir(proc.c_str(), 0755) != 0 || mkdir(sys.c_str(), 0755) != 0 ||
        mount("/proc", proc.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
        mount("/sys", sys.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 || chroot(jail.c_str()) != 0 ||
        chdir("/") != 0) {
        return "refused: bind mounts or chroot";
    }
    char numbers[32] = "";
    const int outcome = linux_root_device(numbers, sizeof numbers);
    const std::string root = outcome == 1 ? numbers : outcome == 0 ? "none" : "error " + std::to_string(linux_read_error());
    return disk_zero() + ", / on " + root;
}

TEST(JailBelowAMountPoint, FindsTheDiskUnderItsFileSystemOrNone)
{
    if (const std::string why = why_no_jail("mount namespaces, loop devices and chroot"); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string images = testing::TempDir() + "tarnquist-fs-images-" + std::to_string(getpid());
    const std::string btrfs = images + "/btrfs.img";
    const std::string ext4 = images + "/ext4.img";
    const std::string made = "mkdir -p '" + images + "' && truncate -s 128M '" + btrfs + "' '" + ext4 +
                             "' && mkfs.btrfs -q '" + btrfs + "' >/dev/null 2>&1 && mkfs.ext4 -q '" + ext4 +
                             "' >/dev/null 2>&1";
    if (std::system(made.c_str()) != 0) {
        std::filesystem::remove_all(images);
        GTEST_SKIP() << "cannot make btrfs and ext4 images (install btrfs-progs and e2fsprogs)";
    }
    // Each with the device that "/" rests on: the loop device (major 7) or none.
    struct Kind {
        const char* name;
        std::string commands;
        const char* root;
    };
    const Kind kinds[] = {
        // The reference: a block device's numbers of its own, no mount table needed.
        {"ext4", "mount -o loop '" + ext4 + "' \"$M\"", "7:"},
        {"btrfs, a folder", "mount -o loop '" + btrfs + "' \"$M\"", "7:"},
        {"btrfs, a subvolume", "mkdir -p \"$M.top\"; mount -o loop '" + btrfs + "' \"$M.top\"; btrfs subvolume create "
                               "\"$M.top/volume\" >/dev/null; mount -o loop,subvol=volume '" + btrfs + "' \"$M\"",
         "7:"},
        {"overlay", "mkdir -p \"$M.base\"; mount -t tmpfs tarnquist \"$M.base\"; mkdir \"$M.base/l\" \"$M.base/u\" "
                    "\"$M.base/w\"; mount -t overlay overlay -o lowerdir=\"$M.base/l\",upperdir=\"$M.base/u\","
                    "workdir=\"$M.base/w\" \"$M\"",
         "none"},
    };
    std::string reference;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string answer = in_child([&kind] { say(jail_below_mount_point(kind.commands)); });
        if (answer.compare(0, 8, "refused:") == 0) {
            std::filesystem::remove_all(images);
            GTEST_SKIP() << kind.name << ": " << answer;
        }
        const std::size_t split = answer.find(", / on ");
        ASSERT_NE(split, std::string::npos) << answer;
        const std::string disk = answer.substr(0, split);
        EXPECT_EQ(answer.compare(split + 7, std::strlen(kind.root), kind.root), 0) << answer;
        // A loop device is no disk by the rules: disk 0 is then the first in order, as for none.
        if (reference.empty()) {
            reference = disk;
            EXPECT_EQ(disk.compare(0, 5, "disk "), 0) << answer;
        }
        EXPECT_EQ(disk, reference);
    }
    std::filesystem::remove_all(images);
}

}  // namespace

namespace {

// "yes", "no" or "unknown", then the sources of the network namespace's evidence.
std::string network_namespace_answer()
{
    EnvironmentFacts facts;
    platform_environment(&facts);
    static const char* const WORDS[] = {"no", "yes", "unknown"};
    std::string text = WORDS[static_cast<int>(facts.own_network_namespace)];
    for (std::size_t i = 0; i < facts.evidence_count; ++i) {
        if (facts.evidence[i].topic == EnvironmentTopic::network_namespace) {
            text += std::string(" ") + facts.evidence[i].source;
        }
    }
    return text;
}

}  // namespace

// The calling thread's network namespace, not the process's: a thread that takes a new one sees
// it as its own while the thread beside it keeps the answer of the process it started in; and a
// process in the initial namespace (fixed number since Linux 6.18) is told no.
TEST(NetworkNamespace, AThreadInANewOneSeesItsOwnAndTheOthersDoNot)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root for a network namespace";
    }
    const std::string parent = network_namespace_answer();
    char link[64] = {};
    const bool initial = readlink("/proc/thread-self/ns/net", link, sizeof link - 1) > 0 &&
                         std::strcmp(link, "net:[4026531833]") == 0;
    if (initial) {
        EXPECT_EQ(parent, "no");
    }
    const std::string answers = in_child([] {
        std::string thread_answer;
        std::thread([&thread_answer] {
            thread_answer = unshare(CLONE_NEWNET) == 0 ? network_namespace_answer() : "skip: no network namespace";
        }).join();
        say(thread_answer + "|" + network_namespace_answer());
    });
    if (answers.rfind("skip:", 0) == 0) {
        GTEST_SKIP() << answers;
    }
    const std::size_t bar = answers.find('|');
    ASSERT_NE(bar, std::string::npos) << answers;
    const std::string thread_answer = answers.substr(0, bar);
    EXPECT_EQ(thread_answer.rfind("yes network-namespace-", 0), 0U) << thread_answer;
    // The other thread is where the process started: the parent's answer.
    EXPECT_EQ(answers.substr(bar + 1), parent);
}
