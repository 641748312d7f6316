// The adapter query on this machine in the places users run it that narrow the view: a network
// namespace of its own (unshare -n), with the host's /sys or with its own, and a sandbox that
// allows only local (AF_UNIX) sockets. Each runs in a child process, which sets the place up;
// where the system refuses to, the test skips with the reason.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adapter_rules.h"
#include "linux_netlink.h"
#include "platform/platform.h"
#include "child_process.h"
#include "seccomp_filter.h"
#include "sysfs_fixture.h"

namespace {


// A network namespace of its own, as unshare -n makes it (with a user namespace where this
// process may not make one alone).
bool own_network_namespace(int more)
{
    return unshare(CLONE_NEWNET | more) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNET | more) == 0;
}

// A network namespace of its own with its own /sys, as ip netns exec gives; false (after saying
// why) where the system refuses it.
bool own_network_namespace_and_sys()
{
    if (!own_network_namespace(CLONE_NEWNS)) {
        say(std::string("skip: the system refuses a network namespace: ") + std::strerror(errno));
        return false;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("sysfs", "/sys", "sysfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        say(std::string("skip: the system refuses to mount sysfs: ") + std::strerror(errno));
        return false;
    }
    return true;
}

// The query's result and adapters, as text.
std::string query_text()
{
    platform_begin_reading();
    std::uint32_t size = 64 * 1024;
    void* block = platform_heap_alloc(size);
    const std::uint32_t result = platform_query_adapters(block, &size);
    std::string text = std::to_string(result);
    if (result == ADAPTER_QUERY_OK) {
        for (const void* record = platform_first_adapter(block); record != nullptr;) {
            AdapterView view{};
            platform_read_adapter(record, &view);
            text += " " + hex_text(view.address, view.address_length < 8 ? view.address_length : 8);
            record = view.next;
        }
    }
    platform_heap_free(block);
    return text;
}

bool sysfs_shows_more_than_loopback()
{
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net")) {
        if (entry.path().filename() != "lo" && std::filesystem::is_symlink(entry)) {
            return true;
        }
    }
    return false;
}

TEST(OwnNetworkNamespace, WithTheHostsSysIsReportedNotGuessed)
{
    if (!sysfs_shows_more_than_loopback()) {
        GTEST_SKIP() << "this machine's /sys shows no interface but the loopback, as a new namespace's would";
    }
    // The child reads the host's interfaces first, so that what the layer keeps of them is there
    // to be wrongly trusted after the move.
    const std::string answer = in_child([] {
        const std::string before = query_text();
        if (!own_network_namespace(0)) {
            say(std::string("skip: the system refuses a network namespace: ") + std::strerror(errno));
            return;
        }
        say(before + " | " + query_text());
    });
    if (answer.rfind("skip: ", 0) == 0) {
        GTEST_SKIP() << answer.substr(6);
    }
    EXPECT_EQ(answer.substr(answer.find(" | ") + 3), std::to_string(LINUX_ERROR_INTERFACES_DIFFER)) << answer;
}

// With its own /sys the namespace is seen whole: a loopback and no device, so no adapter, and no
// error either.
TEST(OwnNetworkNamespace, WithItsOwnSysHasNoAdapter)
{
    const std::string answer = in_child([] {
        if (!own_network_namespace_and_sys()) {
            return;
        }
        say(query_text());
    });
    if (answer.rfind("skip: ", 0) == 0) {
        GTEST_SKIP() << answer.substr(6);
    }
    EXPECT_EQ(answer, std::to_string(ADAPTER_QUERY_NO_DATA));
}

// Runs an ip command line in the child's namespace; false when it failed.
bool ip(const std::string& arguments) { return std::system(("ip " + arguments + " >/dev/null 2>&1").c_str()) == 0; }

// A software interface (no device) under every name, index and address that the host's /sys
// shows: the dump and /sys then agree on names and indexes, and only the devices tell the
// namespace's interfaces from the host's. The query must not describe the host's adapters with
// the namespace's addresses.
TEST(OwnNetworkNamespace, MirroringTheHostsNamesAndIndexesIsReportedNotGuessed)
{
    if (!sysfs_shows_more_than_loopback()) {
        GTEST_SKIP() << "this machine's /sys shows no interface but the loopback, as a new namespace's would";
    }
    const std::string answer = in_child([] {
        std::vector<std::string> commands;
        for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net")) {
            const std::string name = entry.path().filename();
            std::string index;
            std::string address;
            std::ifstream(entry.path() / "ifindex") >> index;
            std::ifstream(entry.path() / "address") >> address;
            if (name != "lo") {
                commands.push_back("link add " + name + " index " + index + " address " + address + " type ifb");
            }
        }
        if (unshare(CLONE_NEWNET) != 0) {
            say(std::string("skip: the system refuses a network namespace: ") + std::strerror(errno));
            return;
        }
        for (const std::string& command : commands) {
            if (!ip(command)) {
                say("skip: ip could not run: ip " + command);
                return;
            }
        }
        say(query_text());
    });
    if (answer.rfind("skip: ", 0) == 0) {
        GTEST_SKIP() << answer.substr(6);
    }
    EXPECT_EQ(answer, std::to_string(LINUX_ERROR_INTERFACES_DIFFER));
}

// One interface with hundreds of alternative names: its message outgrows 32 KiB (the dump's
// datagram is then as large), and beyond about 40 KiB the kernel leaves it out of the dump
// altogether, though it answers a request for that interface alone. Neither is an error, and
// the interface is not lost: the dump lists it, or the query asks for it by its index.
TEST(OwnNetworkNamespace, InterfaceWithManyAlternativeNamesIsListed)
{
    for (const int names : {250, 300}) {
        SCOPED_TRACE(std::to_string(names) + " alternative names");
        const std::string answer = in_child([names] {
            if (!own_network_namespace_and_sys()) {
                return;
            }
            const std::string batch = "/tmp/tarnquist-altnames-" + std::to_string(getpid());
            {
                std::ofstream lines(batch);
                for (int i = 0; i < names; ++i) {
                    lines << "link property add dev many0 altname n" << i << std::string(120, 'x') << "\n";
                }
            }
            const bool made = ip("link add many0 type ifb") && ip("-batch " + batch);
            std::remove(batch.c_str());
            if (!made) {
                say("skip: ip could not add an ifb interface with alternative names");
                return;
            }
            // The dump alone (which this kernel may or may not cut), the request for the
            // interface alone, and the query.
            LinuxLink links[8] = {};
            std::size_t count = 0;
            const int dumped = linux_netlink_links(links, 8, &count);
            long index = 0;
            std::ifstream("/sys/class/net/many0/ifindex") >> index;
            LinuxLink alone{};
            const int asked = linux_netlink_link(index, &alone);
            const bool found = asked == LINUX_READ_DONE && std::strcmp(alone.name, "many0") == 0;
            say(std::string(dumped == LINUX_READ_DONE ? "dump done" : "dump failed") +
                (found ? ", many0 by its index" : ", many0 not by its index") + ", query " + query_text());
        });
        if (answer.rfind("skip: ", 0) == 0) {
            GTEST_SKIP() << answer.substr(6);
        }
        // The namespace's interfaces have no device: no adapter, and no error.
        EXPECT_EQ(answer, "dump done, many0 by its index, query " + std::to_string(ADAPTER_QUERY_NO_DATA));
    }
}

// A seccomp filter that refuses socket() for every family but AF_UNIX with EAFNOSUPPORT, as
// systemd's RestrictAddressFamilies=AF_UNIX does. Returns 0 or the errno value.
int allow_only_local_sockets()
{
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EAFNOSUPPORT & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return install_seccomp_filter(program, sizeof program / sizeof program[0]);
}

// How the child is narrowed before it runs the program.
enum class Sandbox { none, local_sockets_only, dump_request_refused, dump_answer_refused };

// Sets the sandbox up in the child; false (after saying why) when the system refused it.
bool enter(Sandbox sandbox)
{
    if (sandbox == Sandbox::none) {
        return true;
    }
    if (sandbox == Sandbox::local_sockets_only) {
        if (const int error = allow_only_local_sockets(); error != 0) {
            say(std::string("skip: the system refuses a seccomp filter: ") + std::strerror(error));
            return false;
        }
        const int probe = socket(AF_INET, SOCK_DGRAM, 0);
        if (probe >= 0 || errno != EAFNOSUPPORT) {
            say("skip: the filter did not refuse an AF_INET socket");
            return false;
        }
        return true;
    }
    const bool request = sandbox == Sandbox::dump_request_refused;
    // As a security module that refuses netlink's nlmsg_read refuses the dump's request
    // (sendto) or its answer (recvmsg).
    if (const int error = refuse_system_call(request ? SYS_sendto : SYS_recvmsg, -1, 0, EACCES); error != 0) {
        say(std::string("skip: the system refuses a seccomp filter: ") + std::strerror(error));
        return false;
    }
    return true;
}

// The program's line in a mode, run in a sandbox.
std::string program_line(const char* mode, Sandbox sandbox)
{
    return in_child([mode, sandbox] {
        if (!enter(sandbox)) {
            return;
        }
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        setenv("TARNQUIST_VERBOSE", "1", 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        char* arguments[] = {const_cast<char*>(TARNQUIST_BINARY), const_cast<char*>(mode), nullptr};
        if (mode[0] == '\0') {
            arguments[1] = nullptr;
        }
        execv(TARNQUIST_BINARY, arguments);
        say("skip: the program could not be started");
    });
}

TEST(LocalSocketsOnly, TheIdentifierIsTheUnrestrictedOne)
{
    for (const char* mode : {"", "-m"}) {
        SCOPED_TRACE(mode);
        const std::string restricted = program_line(mode, Sandbox::local_sockets_only);
        if (restricted.rfind("skip: ", 0) == 0) {
            GTEST_SKIP() << restricted.substr(6);
        }
        const std::string free = program_line(mode, Sandbox::none);
        ASSERT_EQ(free.rfind("ComputerID: ", 0), 0U) << free;
        EXPECT_EQ(restricted, free);
    }
}

// A netlink socket allowed, but its dump refused with EACCES where a security module checks it:
// on the request or on the answer. The interfaces then come from /sys/class/net, as where the
// socket itself is refused.
TEST(RefusedDump, TheIdentifierIsTheUnrestrictedOne)
{
    for (const Sandbox sandbox : {Sandbox::dump_request_refused, Sandbox::dump_answer_refused}) {
        for (const char* mode : {"", "-m"}) {
            SCOPED_TRACE(std::string(sandbox == Sandbox::dump_request_refused ? "sendto" : "recvmsg") + " " + mode);
            const std::string restricted = program_line(mode, sandbox);
            if (restricted.rfind("skip: ", 0) == 0) {
                GTEST_SKIP() << restricted.substr(6);
            }
            const std::string free = program_line(mode, Sandbox::none);
            ASSERT_EQ(free.rfind("ComputerID: ", 0), 0U) << free;
            EXPECT_EQ(restricted, free);
        }
    }
}

}  // namespace
