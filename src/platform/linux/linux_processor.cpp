#include "linux_processor.h"

#include <fcntl.h>
#include <limits.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "linux_sysfs.h"

namespace {

// "0x" and sixteen digits, as the kernel writes it, with room to notice a longer text.
constexpr std::size_t MAIN_ID_TEXT_SIZE = 32;
constexpr std::size_t MAIN_ID_DIGITS = 16;

}  // namespace

int linux_read_main_id(std::uint32_t* value)
{
    char path[PATH_MAX];
    if (linux_sysfs_path(path, sizeof path, LINUX_MAIN_ID_PATH) == 0) {
        return linux_read_outcome(ENAMETOOLONG);
    }
    char text[MAIN_ID_TEXT_SIZE];
    const int outcome = linux_read_attribute_at(AT_FDCWD, path, text, sizeof text);
    if (outcome != LINUX_READ_DONE) {
        return outcome;
    }
    if (text[0] == '\0') {
        return LINUX_READ_ABSENT;
    }
    // Only the kernel's own form: strtoull alone would also take spaces, a sign or no digits.
    if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return linux_read_outcome(EINVAL);
    }
    const char* hex = text + 2;
    const std::size_t digits = std::strlen(hex);
    if (digits == 0 || digits > MAIN_ID_DIGITS || std::strspn(hex, "0123456789abcdefABCDEF") != digits) {
        return linux_read_outcome(EINVAL);
    }
    const std::uint64_t register_value = std::strtoull(hex, nullptr, 16);
    if (register_value >> 32 != 0) {
        return linux_read_outcome(EINVAL);
    }
    *value = static_cast<std::uint32_t>(register_value);
    return LINUX_READ_DONE;
}
