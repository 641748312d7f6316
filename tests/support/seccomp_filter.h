#pragma once
// Seccomp filters that narrow what a test's child process or thread may ask of the kernel, as
// sandboxes and security modules do, and kernels older than this one.

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

// Installs the filter on the calling thread only (no TSYNC); the threads and processes it makes
// afterwards inherit it. Returns 0 or the errno value the system refused it with.
inline int install_seccomp_filter(sock_filter* program, std::size_t length)
{
    const sock_fprog filter{static_cast<unsigned short>(length), program};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
        return errno;
    }
    return 0;
}

// Fails the system call number with error where its argument argument equals value (every call
// of it where argument is negative). Returns 0 or the errno value.
inline int refuse_system_call(long number, int argument, std::uint32_t value, int error)
{
    const auto fail = static_cast<std::uint32_t>(SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA));
    const std::size_t word = argument < 0 ? 0 : static_cast<std::size_t>(argument);
    const auto at = static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * word);
    const std::uint8_t matched_skip = argument < 0 ? 0 : 1;
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, at),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, matched_skip),
        BPF_STMT(BPF_RET | BPF_K, fail),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return install_seccomp_filter(program, sizeof program / sizeof program[0]);
}
