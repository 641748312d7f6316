#pragma once
// Runs a shell command, as the tests of the built programs do, and collects its standard output.

#include <string>

struct Finished {
    int status;  // exit status, or -1 when the command did not exit normally
    std::string out;
};

Finished run_command(const std::string& command);
