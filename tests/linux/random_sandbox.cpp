// Runs a program where the random generator is taken away piece by piece, and no network
// adapter is to be seen, so that the program needs a random group:
//   tarnquist_random_sandbox GETRANDOM-ERRNO DEVICE PROGRAM [ARGUMENTS...]
// In a mount namespace of its own, an empty file system hides /sys/class/net; DEVICE "closed"
// binds /dev/null over /dev/urandom (reads end at once), "open" leaves it. A seccomp filter then
// makes every getrandom call fail with GETRANDOM-ERRNO, as a sandbox or an old kernel does.
// Exits 77, with the reason, where the system refuses a step (not root, no seccomp).
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int REFUSED = 77;

int refused(const char* step)
{
    std::fprintf(stderr, "random_sandbox: %s: %s\n", step, std::strerror(errno));
    return REFUSED;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s GETRANDOM-ERRNO open|closed PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    const auto error = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
    const bool device_closed = std::strcmp(argv[2], "closed") == 0;

    if (unshare(CLONE_NEWNS) != 0) {
        return refused("unshare(CLONE_NEWNS)");
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return refused("making the mounts private");
    }
    if (mount("tarnquist-no-adapters", "/sys/class/net", "tmpfs", MS_RDONLY, "size=4k") != 0) {
        return refused("hiding /sys/class/net");
    }
    if (device_closed && mount("/dev/null", "/dev/urandom", nullptr, MS_BIND, nullptr) != 0) {
        return refused("binding /dev/null over /dev/urandom");
    }

    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (error & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        return refused("PR_SET_NO_NEW_PRIVS");
    }
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        return refused("installing the seccomp filter");
    }
    execv(argv[3], argv + 3);
    return refused("exec");
}
