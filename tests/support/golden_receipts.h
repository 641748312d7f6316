#pragma once
// The receipts and app ids pinned for the fake machines of machines.h under vendor A's key, from
// tests/reference/receipt.py, an independent model written from docs/receipt.md: the core's
// and the library's tests hold the code to them.

#include <array>
#include <string>

// The two vendors' keys of the tests (32 bytes each).
extern const std::string KEY_A;
extern const std::string KEY_B;

struct PinnedReceipt {
    void (*load)();
    bool adapter_mode;
    const char* receipt;
    const char* app_id;
};

// Every machine in each mode that forms an identifier.
extern const std::array<PinnedReceipt, 7> PINNED_RECEIPTS;
