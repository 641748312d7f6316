/*
 * Runs a shell command through a pipe, keeping all of its output and its exit status, and reads
 * whole files for the tests.
 */
#include "command_run.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>

Finished run_command(const std::string& command)
{
    Finished finished{-1, ""};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return finished;
    }
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        finished.out.append(chunk, got);
    }
    const int raw = pclose(pipe);
    // A command that was killed or stopped, or a failed pclose, gives -1, as a failed popen does.
    finished.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return finished;
}

std::string read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
