#pragma once
// The identifiers that the golden tests of the whole program pin, for the tests of what reads
// identifiers (tarnquist-check, the library's verify and compare).

#include <string>
#include <vector>

// The identifiers of every "ComputerID: ...\n" line that the golden tests of the whole program
// pin, read from their source so that a new golden line is checked here too.
std::vector<std::string> pinned_identifiers();
