#pragma once
// The program: options, start-up, the identity requests and the one output line.

#include <cstddef>
#include <cstdint>

#include "diag/diagnostic.h"
#include "format/identifier.h"

extern std::int32_t IdMode;  // 0 adapter mode, 1 host mode (the default)

constexpr std::int32_t MODE_ADAPTERS = 0;
constexpr std::int32_t MODE_HOST = 1;

// A value in 0..n-1 from the system's cryptographic generator into *value; 0 when n < 2
// (nothing drawn). Returns false, with *value 0, when the generator gives nothing.
bool random_below(std::uint32_t n, std::uint32_t* value);

// What became of one identity source during an assembly.
// The characters of a source text that its digest depends on (identity/digest.h), and room
// for the terminator.
constexpr std::size_t SOURCE_TEXT_KEPT = 12;

struct SourceOutcome {
    bool read;                   // its digest was asked for
    bool available;              // and it gave one
    int diagnostic;              // the first class-2 diagnostic its reading reported; 0: none
    std::uint32_t system_error;  // the system's error number behind that; 0: none known
    // The source text its digest was made of, before scrambling (the folded entries), cut to
    // what the digest depends on; empty when the source gave none.
    char source_text[SOURCE_TEXT_KEPT + 1];
};

struct ComputerIdOutcome {
    std::uint32_t flags;  // the source flags of the identifier formed; 0 when none was
    SourceOutcome adapters;
    SourceOutcome filtered;
    SourceOutcome host;
    SourceOutcome random;  // the random group's draws, when the first part needed them
};

// Builds the identifier of the current IdMode from the identity sources, in the fixed order of
// requests, and notes what each source did in outcome. Returns the identifier text, ending in
// its line end and valid until the next assembly, or null when a needed digest is missing.
// The network stack must be started and the sources reset beforehand. read_disk: as in
// ComputeRequest.
const char* assemble_computer_id(ComputerIdOutcome* outcome, bool read_disk = false);

// One computation as the program and the library make it: the mode, the verbosity and where
// the lines go.
struct ComputeRequest {
    std::int32_t mode;                  // MODE_ADAPTERS or MODE_HOST
    std::int32_t level;                 // the diagnostic level, 0 to 3
    DiagnosticLineWriter line_writer;   // null: the standard error stream
    void* line_context;
    // The host source read after the identifier even where the mode did not need it (adapter
    // mode with a chosen adapter), so that a record holds disk 0 in both modes. The identifier
    // is the same either way.
    bool read_disk = false;
};

// What became of it.
struct ComputeResult {
    bool started;                 // the network stack started; nothing else ran when it did not
    std::uint32_t network_error;  // the system's error when it did not start
    const char* identifier;       // with its line end, valid until the next computation; null: none
    ComputerIdOutcome outcome;
};

// Computes the identifier from a fresh start: the sources reset, the diagnostics set as asked,
// the network stack started and stopped again, and every setting of the core put back as a new
// process has it, so that nothing of one computation reaches the next.
void compute_identifier(const ComputeRequest& request, ComputeResult* computed);

// Starts the socket library. Returns 1, or 0 after reporting diagnostic 2000.
int start_network_stack();
void stop_network_stack();

// The program itself (src/driver/program.cpp, which the library does not hold).

// Runs the program over argc/argv (rearranged in place) and returns the exit status.
int run_tarnquist(int argc, char** argv);

// Puts the mode and the option scanner back to their state at process start (tests run the
// program more than once per process).
void reset_driver_state();
