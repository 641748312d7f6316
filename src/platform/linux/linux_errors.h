#pragma once
// Error numbers of the Linux layer's adapter query: the errno value of the read that failed, so
// that the report names the system's own error. The query's own results (0, 111, 232 and
// LINUX_ERROR_INTERFACES_DIFFER) are kept apart: an errno value among them is reported as EIO.
// Defined with the adapter rules (adapter_rules.cpp).

#include <cstdint>

// The layer's error number for an errno value of a failed read.
std::uint32_t linux_error_from_errno(int error);

// glibc's English text for an errno value ("No such file or directory"), or null for a number
// that names no error.
const char* linux_errno_text(int error);
