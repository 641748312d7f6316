// tarnquist-explain --against over the fake machine: what it tells a person when an adapter is
// added or removed and the disk replaced, each policy's verdict with its reason, and the stored
// receipts it cannot compare.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "explain/comparison.h"
#include "fake_platform.h"
#include "golden_receipts.h"
#include "machines.h"
#include "program_run.h"
#include "receipt/receipt.h"
#include "tarnquist/tarnquist.h"

namespace {

// Holds the exit status and the two texts of one tell_comparison call.
struct Told {
    int status;
    std::string out;
    std::string err;
};

// The text a memory stream holds, once it is closed (closing sets the pointer and size).
std::string taken_text(char* text, std::size_t size)
{
    std::string copy(text, size);
    std::free(text);
    return copy;
}

// Routes both output streams into memory, then builds the request from the stored text, the key's
// bytes and size, two false flags and least. With the default of -1, the policies read "at least 1
// adapter" and "2 of the 3 components", as in the first test.
Told tell(const std::string& stored, const std::string& key = KEY_A, int least = -1)
{
    char* out_text = nullptr;
    std::size_t out_size = 0;
    char* err_text = nullptr;
    std::size_t err_size = 0;
    std::FILE* out = open_memstream(&out_text, &out_size);
    std::FILE* err = open_memstream(&err_text, &err_size);
    const ComparisonRequest request{stored.c_str(), reinterpret_cast<const std::uint8_t*>(key.data()), key.size(),
                                    false, false, least};
    const int status = tell_comparison(request, out, err);
    // Both streams are closed before their buffers are taken; open_memstream updates the pointer
    // and size only on flush or close.
    std::fclose(out);
    std::fclose(err);
    return Told{status, taken_text(out_text, out_size), taken_text(err_text, err_size)};
}

std::string receipt_now(unsigned flags = 0)
{
    // The size goes in as the buffer's capacity. The returned string ends at the first NUL of the
    // text.
    char text[TARNQUIST_RECEIPT_SIZE];
    std::size_t size = sizeof text;
    EXPECT_GE(tarnquist_receipt(KEY_A.data(), KEY_A.size(), flags, text, &size), 0);
    return text;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ExplainAgainst, TellsEachChangeByItsDescriptionAndEachPolicysVerdict)
{
    // The receipt is taken from the unchanged desktop. Loading again afterwards resets the fake,
    // so that the later edits describe today's machine.
    load_office_desktop();
    const std::string stored = receipt_now();
    // The office desktop today: a USB Ethernet adapter plugged in, and a new disk.
    load_office_desktop();
    FakeAdapter usb{6, parse_address("00:0e:c6:a1:b2:c3"), L"ax88179 usb 0b95:1790"};
    usb.name = L"enx000ec6a1b2c3";
    fake_platform().adapters.push_back(usb);
    set_disk_serial("WD-WX91A2345678");
    fake_platform().disk_name = "sda";
    const Told told = tell(stored);
    EXPECT_EQ(told.status, 0) << told.err;
    EXPECT_EQ(told.err, "");
    const std::string expected =
        "The stored receipt and this machine's of today (host mode):\n"
        "  processor kept\n"
        "  disk 0 replaced: today sda, bus sata\n"
        "  adapters: 1 kept, 1 added, 0 removed\n"
        "    adapter ax88179 usb 0b95:1790 added (enx000ec6a1b2c3)\n"
        "\n"
        "The Computer ID:\n"
        "  first part (the network adapters): would no longer match\n"
        "  second part (disk 0): would no longer match\n"
        "\n"
        "What each policy says:\n"
        "  exact                                    refused: the Computer ID changed\n"
        "  either part                              refused: neither part would match\n"
        "  disk 0 and at least 1 adapter            refused: disk 0 is not the stored one\n"
        "  at least 2 of the 3 components           accepted\n";
    // Three components means the processor, disk 0 and the one stored adapter. The processor and
    // the original adapter are kept and the disk is replaced, so 2 of the 3 pass, while both parts
    // of the Computer ID change.
    EXPECT_EQ(told.out, expected);
}

TEST(ExplainAgainst, RemovedAdaptersByTheirPlaceAndTheStoredReceiptsMode)
{
    // Stored in adapter mode (its second part a chosen adapter's): compared in adapter mode.
    load_laptop();
    const std::string stored = receipt_now(TARNQUIST_RECEIPT_ADAPTER);
    load_laptop();
    // Before this erase the laptop has three adapters, so the stored receipt counts 5 components:
    // processor, disk 0 and three adapters. After it, 2 are kept and 1 is removed.
    fake_platform().adapters.erase(fake_platform().adapters.begin());  // the Wi-Fi card
    const Told told = tell(stored, KEY_A, 2);
    EXPECT_EQ(told.status, 0) << told.err;
    EXPECT_TRUE(has(told.out, "(adapter mode)")) << told.out;
    EXPECT_TRUE(has(told.out, "  adapters: 2 kept, 0 added, 1 removed\n    adapter ")) << told.out;
    EXPECT_TRUE(has(told.out, " of the stored receipt removed\n")) << told.out;
    // The second part is still matched because, in adapter mode, it comes from a chosen adapter
    // that is among the kept ones.
    EXPECT_TRUE(has(told.out, "  second part (the chosen adapter): would still match\n")) << told.out;
    // --least 2 for both counting policies.
    EXPECT_TRUE(has(told.out, "  disk 0 and at least 2 adapters           accepted\n")) << told.out;
    EXPECT_TRUE(has(told.out, "  at least 2 of the 5 components           accepted\n")) << told.out;
}

TEST(ExplainAgainst, StoredReceiptsItCannotCompare)
{
    load_office_desktop();
    const std::string stored = receipt_now();
    std::string changed = stored;
    // Swapping between 'A' and 'B' makes sure the byte always differs from the original, so the
    // receipt's check fails.
    changed[20] = changed[20] == 'A' ? 'B' : 'A';
    const struct {
        const char* name;
        std::string stored;
        std::string key;
        void (*load)();
        std::string error;
    } cases[] = {
        {"not a receipt", "ComputerID: Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNm", KEY_A, load_office_desktop,
         "the stored receipt cannot be read: not a receipt"},
        {"a changed receipt", changed, KEY_A, load_office_desktop,
         "the stored receipt cannot be read: the check does not match"},
        {"another key", stored, KEY_B, load_office_desktop, "the stored receipt was made under another key than the key file's"},
        {"no identifier today", stored, KEY_A, [] {
             load_office_desktop();
             // With no disk serial, host mode has nothing to build an identifier from.
             set_disk_serial(nullptr);
         }, "this machine gives no identifier in host mode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.load();
        const Told told = tell(c.stored, c.key);
        EXPECT_EQ(told.status, 1);
        EXPECT_EQ(told.out, "");
        // The error is accepted with or without the program-name prefix.
        EXPECT_TRUE(has(told.err, "tarnquist-explain: " + c.error) || has(told.err, c.error)) << told.err;
        EXPECT_EQ(told.err.back(), '\n');
    }
}

}  // namespace
