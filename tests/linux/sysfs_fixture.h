#pragma once
// Points the Linux layer at a fixture tree for one test and back at "/sys" afterwards.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "linux_adapters.h"
#include "linux_sysfs.h"

inline std::string fixture_root(const char* name)
{
    return std::string(TARNQUIST_FIXTURES_DIR) + "/sysfs/" + name;
}

inline std::string hex_text(const void* data, std::size_t size)
{
    std::string text;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
        if (i + 1 < size) {
            text += ' ';
        }
    }
    return text;
}

inline std::string hex_text(const std::string& text) { return hex_text(text.data(), text.size()); }

// Permanent addresses by interface name, as the drivers of the case in progress report them;
// the others report none. A reader for linux_set_permanent_address_reader.
inline std::map<std::string, std::vector<std::uint8_t>> permanent_addresses;

inline int scripted_permanent(const char* name, std::uint8_t* address, std::uint32_t capacity, std::uint32_t* length)
{
    const auto found = permanent_addresses.find(name);
    if (found == permanent_addresses.end() || capacity < found->second.size()) {
        return LINUX_READ_ABSENT;
    }
    std::memcpy(address, found->second.data(), found->second.size());
    *length = static_cast<std::uint32_t>(found->second.size());
    return LINUX_READ_DONE;
}

class SysfsTest : public ::testing::Test {
protected:
    void use_fixture(const char* name) { linux_set_sysfs_root(fixture_root(name).c_str()); }
    void TearDown() override { linux_set_sysfs_root(nullptr); }
};
