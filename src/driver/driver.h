#pragma once
// The program: options, start-up, the identity requests and the one output line.

#include <cstddef>
#include <cstdint>

extern std::int32_t IdMode;  // 0 adapter mode, 1 host mode (the default)

constexpr std::int32_t MODE_ADAPTERS = 0;
constexpr std::int32_t MODE_HOST = 1;

// A value in 0..n-1 from the system's cryptographic generator; 0 when n < 2 (nothing drawn)
// or when the generator fails.
std::uint32_t random_below(std::uint32_t n);

constexpr std::size_t HEX_TEXT_SIZE = 32;
constexpr std::size_t FIELD_SIZE = 512;

// The check sum of the joined text of an identifier: every byte read as a signed 8-bit value,
// widened, masked to 12 bits and added. Not reduced itself, so it may exceed 0xfff.
std::uint32_t computer_id_check_sum(const char* joined);

// Writes value with "%03x" into hex (HEX_TEXT_SIZE bytes) and the Base64 of its first three
// characters, with the encoder's line end, into encoded (FIELD_SIZE bytes). Returns the
// number of characters in encoded.
std::uint64_t encode_hex_field(std::uint32_t value, char* hex, char* encoded);

// Starts the socket library. Returns 1, or 0 after reporting diagnostic 2000.
int start_network_stack();
void stop_network_stack();

// Runs the program over argc/argv (rearranged in place) and returns the exit status.
int run_tarnquist(int argc, char** argv);

// Puts the mode and the option scanner back to their state at process start (tests run the
// program more than once per process).
void reset_driver_state();
