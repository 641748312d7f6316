#pragma once
// Error numbers of the Linux layer's adapter query, chosen from the numbers that the common code
// already knows how to report (the system's ERROR_ numbers); platform_error_text has a text for
// each of them.

#include <cstdint>

constexpr std::uint32_t LINUX_ERROR_FILE_NOT_FOUND = 2;   // the interface list is missing
constexpr std::uint32_t LINUX_ERROR_PATH_NOT_FOUND = 3;   // the sysfs path does not fit
constexpr std::uint32_t LINUX_ERROR_ACCESS_DENIED = 5;    // the interface list may not be read
constexpr std::uint32_t LINUX_ERROR_GEN_FAILURE = 31;     // any other failure to read it

// The layer's error number for an errno value of a failed read.
std::uint32_t linux_error_from_errno(int error);
