#pragma once
// Runs the whole program in-process over the fake platform and captures what it prints.

#include <string>
#include <vector>

struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the program with args (argument 0 included) and the verbosity level given as the
// TARNQUIST_VERBOSE text (null: unset). The fake platform is left as the test set it.
ProgramRun run_program(const std::vector<std::string>& args, const char* verbose = nullptr);

// A machine of the tests: adapters are (type, "aa:bb:..", description).
struct MachineAdapter {
    unsigned type;
    const char* address;
    const wchar_t* description;
};

void load_machine(const char* user, unsigned processor_value, const std::vector<MachineAdapter>& adapters,
                  const char* serial);

std::vector<unsigned char> parse_address(const char* text);
