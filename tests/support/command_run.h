#pragma once
// Shell commands and files for the tests of the built programs.

#include <string>

struct Finished {
    int status;  // exit status, or -1 when the command did not exit normally
    std::string out;
};

// Runs a shell command and collects its standard output.
Finished run_command(const std::string& command);

// A whole file's bytes; empty when it cannot be read.
std::string read_file(const std::string& path);
