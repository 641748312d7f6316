#pragma once
// The identifier lines pinned for the fake machines of machines.h: the golden tests check that
// the program prints them, and the tests of what reads identifiers (tarnquist-check, the
// library's verify and compare) take them as identifiers known to be good.

#include <array>
#include <string>
#include <vector>

inline constexpr char FAILURE_LINE[] = "ComputerID: Cannot get ComputerID\n";

struct GoldenCase {
    const char* machine;
    void (*load)();
    const char* host_line;
    const char* adapter_line;
};

// Pinned from tests/reference/identifier.py, an independent model of the format. A change of
// any constant, format, the cipher or the encoder must show up in the golden tests.
extern const std::array<GoldenCase, 4> GOLDEN;

// The identifier of every golden line but the failure line, without "ComputerID: " and the line
// end, so that a new golden line is checked by the readers' tests too.
std::vector<std::string> pinned_identifiers();
