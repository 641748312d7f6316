// The Linux side of the seam: what needs no sysfs. The adapters are in linux_adapters.cpp, the
// disks in linux_disk.cpp, the processor in the folder of the architecture (x86_64/, aarch64/).

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "linux_errors.h"
#include "linux_sysfs.h"
#include "platform/platform.h"

namespace {

struct ErrorText {
    std::uint32_t error;
    const char* text;
};

// The query's own results; every other number is an errno value with the system's text.
constexpr ErrorText ERROR_TEXTS[] = {
    {ADAPTER_QUERY_BUFFER_OVERFLOW, "The buffer for the network adapters is too small."},
    {ADAPTER_QUERY_NO_DATA, "No network adapter is backed by a device."},
};

// The user database is read as a file. The name service functions would first ask a caching
// daemon over a local socket, and may ask a directory server over the network; a run sends
// nothing to anyone. A user known only to such a service has no name here, which changes no
// identifier: the user entry is never folded.
constexpr char USER_DATABASE[] = "/etc/passwd";
constexpr std::size_t USER_LINE_SIZE = 1024;
// Far beyond any user database kept as a file; a device bound in its place ends here.
constexpr std::size_t USER_DATABASE_LIMIT = 64U * 1024U * 1024U;

// The name of a database line "name:password:uid:...", when its uid is the one given.
const char* name_for_uid(char* line, unsigned long uid)
{
    char* name_end = std::strchr(line, ':');
    char* password_end = name_end != nullptr ? std::strchr(name_end + 1, ':') : nullptr;
    if (password_end == nullptr || password_end[1] < '0' || password_end[1] > '9') {
        return nullptr;
    }
    char* uid_end = nullptr;
    errno = 0;
    const unsigned long line_uid = std::strtoul(password_end + 1, &uid_end, 10);
    if (errno != 0 || *uid_end != ':' || line_uid != uid || name_end == line) {
        return nullptr;
    }
    *name_end = '\0';
    return line;
}

char known_user_name[USER_LINE_SIZE];

// Finds the effective user's name in the database and keeps it in known_user_name. Returns 1,
// or 0 when the database cannot be read or names no such user. The database is read without
// waiting (a FIFO in its place fails at once) and at most USER_DATABASE_LIMIT bytes of it (a
// device in its place ends), a line at a time through a fixed buffer.
int read_user_name()
{
    if (linux_injected_fault(USER_DATABASE) != 0) {
        return 0;
    }
    const int fd = open(USER_DATABASE, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return 0;
    }
    const unsigned long uid = geteuid();
    static char chunk[4096];
    static char line[USER_LINE_SIZE];
    std::size_t line_length = 0;
    bool line_cut = false;  // the line outgrew the buffer: only its first piece holds the uid
    std::size_t total = 0;
    const char* found = nullptr;
    while (found == nullptr && total < USER_DATABASE_LIMIT) {
        const int fault = linux_injected_fault("read");
        const ssize_t got = fault != 0 ? -1 : read(fd, chunk, sizeof chunk);
        if (got < 0 && fault == 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // A database that could not be read to the end gives no name, not a guess.
            found = nullptr;
            break;
        }
        // The last line may lack its line end.
        const bool end = got == 0;
        const std::size_t count = end ? 0 : static_cast<std::size_t>(got);
        total += count;
        for (std::size_t i = 0; i <= count && found == nullptr; ++i) {
            const bool line_end = i < count ? chunk[i] == '\n' : end;
            if (i == count && !end) {
                break;
            }
            if (line_end) {
                line[line_length] = '\0';
                found = line_length > 0 ? name_for_uid(line, uid) : nullptr;
                line_length = 0;
                line_cut = false;
            } else if (line_length + 1 < sizeof line && !line_cut) {
                line[line_length++] = chunk[i];
            } else {
                line_cut = true;
            }
        }
        if (end) {
            break;
        }
    }
    close(fd);
    if (found == nullptr) {
        return 0;
    }
    // A name of a line is shorter than the line, so it fits.
    std::memcpy(known_user_name, found, std::strlen(found) + 1);
    return 1;
}

}  // namespace

std::uint32_t linux_error_from_errno(int error)
{
    const auto number = static_cast<std::uint32_t>(error);
    if (error <= 0 || number == ADAPTER_QUERY_BUFFER_OVERFLOW || number == ADAPTER_QUERY_NO_DATA) {
        return EIO;
    }
    return number;
}

void linux_forget_user_name() { known_user_name[0] = '\0'; }

// Nothing to start: sockets need no library start on Linux.
int platform_start_sockets() { return 0; }
void platform_stop_sockets() {}

// Libraries come from the dynamic loader's own paths, which the program's folder is not part of.
void platform_protect_library_search() {}

// A terminal outlives the programs run in it, so nothing ever waits.
int platform_console_is_own() { return 0; }

// The user's name is the process's own and stays; the adapters are listed anew.
void platform_begin_reading() { linux_forget_adapters(); }

int platform_random(void* buffer, std::size_t size)
{
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = getrandom(bytes + filled, size - filled, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return 0;
        }
        filled += static_cast<std::size_t>(got);
    }
    return 1;
}

void* platform_heap_alloc(std::size_t size) { return std::malloc(size); }
void platform_heap_free(void* block) { std::free(block); }

char* platform_error_text(std::uint32_t error)
{
    const char* found = nullptr;
    for (const ErrorText& entry : ERROR_TEXTS) {
        if (entry.error == error) {
            found = entry.text;
        }
    }
    if (found == nullptr && error != 0 && error < 4096) {
        found = strerrordesc_np(static_cast<int>(error));
    }
    if (found == nullptr) {
        return nullptr;
    }
    const std::size_t length = std::strlen(found);
    char* text = static_cast<char*>(std::malloc(length + 1));
    if (text != nullptr) {
        std::memcpy(text, found, length + 1);
    }
    return text;
}

void platform_free_error_text(char* text) { std::free(text); }

// The effective user, whose rights the program runs with. *size receives the length with the
// terminator on success, the size needed when the buffer is too small. The name found first is
// kept: the effective user of a process stays the same unless it changes it itself, which this
// one never does, and every identity source asks for it.
int platform_user_name(char* buffer, std::uint32_t* size)
{
    if (known_user_name[0] == '\0' && read_user_name() == 0) {
        return 0;
    }
    const std::size_t needed = std::strlen(known_user_name) + 1;
    if (needed > *size) {
        *size = static_cast<std::uint32_t>(needed);
        return 0;
    }
    std::memcpy(buffer, known_user_name, needed);
    *size = static_cast<std::uint32_t>(needed);
    return 1;
}
