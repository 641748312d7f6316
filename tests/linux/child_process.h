#pragma once
// A forked copy of the test, one thread, for what changes the process for good: namespaces,
// chroot, seccomp filters, another effective user.

#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <string>

// Runs body in a child process with its standard output on a pipe, and returns what it wrote.
// body writes "skip: why" when it could not set its place up.
template <typename Body>
inline std::string in_child(Body body)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        return "skip: no pipe";
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        dup2(pipe_ends[1], STDOUT_FILENO);
        body();
        _exit(0);
    }
    close(pipe_ends[1]);
    std::string text;
    char chunk[512];
    for (ssize_t got; (got = read(pipe_ends[0], chunk, sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<std::size_t>(got));
    }
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return text;
}

inline void say(const std::string& text) { (void)!write(STDOUT_FILENO, text.data(), text.size()); }
