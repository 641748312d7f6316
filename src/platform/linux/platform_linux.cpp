// The Linux side of the seam: what needs no sysfs. The adapters are in linux_adapters.cpp, the
// disks in linux_disk.cpp, the processor in the folder of the architecture (x86_64/, aarch64/).

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "adapter_rules.h"
#include "linux_adapters.h"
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
    {LINUX_ERROR_INTERFACES_DIFFER,
     "The network interfaces changed while they were read, or /sys shows another network namespace than the "
     "process's own."},
};

// The user database is read as a file. The name service functions would first ask a caching
// daemon over a local socket, and may ask a directory server over the network; a run sends
// nothing to anyone. A user known only to such a service has no name here, which changes no
// identifier: the user entry is never folded.
constexpr char USER_DATABASE[] = "/etc/passwd";
constexpr std::size_t USER_LINE_SIZE = 1024;
// The database is read in pieces of this size.
constexpr std::size_t USER_CHUNK_SIZE = 3072;
static_assert(USER_CHUNK_SIZE + USER_LINE_SIZE <= LINUX_READING_BUFFER_SIZE);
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
uid_t known_user_id = 0;  // the effective user known_user_name belongs to
// The effective user at the start of the reading in progress, asked once for all it reads.
uid_t reading_user_id = 0;
bool reading_user_known = false;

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
    const uid_t uid = reading_user_known ? reading_user_id : geteuid();
    // The pieces and the line being gathered share one page of the reading buffer.
    char* chunk = reinterpret_cast<char*>(linux_reading_buffer());
    char* line = chunk + USER_CHUNK_SIZE;
    std::size_t line_length = 0;
    bool line_cut = false;  // the line outgrew the buffer: only its first piece holds the uid
    std::size_t total = 0;
    const char* found = nullptr;
    while (found == nullptr && total < USER_DATABASE_LIMIT) {
        const int fault = linux_injected_fault("read");
        const ssize_t got = fault != 0 ? -1 : read(fd, chunk, USER_CHUNK_SIZE);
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
            } else if (line_length + 1 < USER_LINE_SIZE && !line_cut) {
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
    known_user_id = uid;
    return 1;
}

}  // namespace

void linux_forget_user_name() { known_user_name[0] = '\0'; }

// Nothing to start: sockets need no library start on Linux.
int platform_start_sockets() { return 0; }
void platform_stop_sockets() {}

// Libraries come from the dynamic loader's own paths, which the program's folder is not part of.
void platform_protect_library_search() {}

// The adapters are listed anew. The user's name is kept while the effective user is the one it
// was found for: every identity source of every computation asks for it, and a process that
// takes another effective user (seteuid) gets that user's name from its next computation on.
void platform_begin_reading()
{
    linux_forget_adapters();
    reading_user_id = geteuid();
    reading_user_known = true;
    if (known_user_id != reading_user_id) {
        linux_forget_user_name();
    }
}

namespace {

constexpr char RANDOM_DEVICE[] = "/dev/urandom";

std::uint32_t random_error = 0;

// getrandom as the system call itself: the C library's wrapper came in glibc 2.25, after the
// oldest systems the library loads on. Returns 1 when the bytes are filled, 0 with errno set
// when the call failed.
int fill_from_system_call(unsigned char* bytes, std::size_t size)
{
    std::size_t filled = 0;
    while (filled < size) {
        const long got = syscall(SYS_getrandom, bytes + filled, size - filled, 0U);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got == 0) {
                errno = EIO;
            }
            return 0;
        }
        filled += static_cast<std::size_t>(got);
    }
    return 1;
}

// The same generator through its device, for a kernel older than the call (ENOSYS) or a
// sandbox whose filter refuses the call (EPERM, or ENOSYS where the filter pretends it is
// missing). Exactly size bytes are read; a device that ends early is a failure.
int fill_from_device(unsigned char* bytes, std::size_t size)
{
    const int fd = open(RANDOM_DEVICE, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return 0;
    }
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = read(fd, bytes + filled, size - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            const int error = got == 0 ? EIO : errno;
            close(fd);
            errno = error;
            return 0;
        }
        filled += static_cast<std::size_t>(got);
    }
    close(fd);
    return 1;
}

}  // namespace

int platform_random(void* buffer, std::size_t size)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    random_error = 0;
    if (fill_from_system_call(bytes, size) != 0) {
        return 1;
    }
    if ((errno == ENOSYS || errno == EPERM) && fill_from_device(bytes, size) != 0) {
        return 1;
    }
    random_error = linux_error_from_errno(errno);
    return 0;
}

std::uint32_t platform_random_error() { return random_error; }

void* platform_heap_alloc(std::size_t size) { return std::malloc(size); }
void platform_heap_free(void* block) { std::free(block); }

bool platform_is_no_memory(std::uint32_t error) { return error == ENOMEM; }

char* platform_error_text(std::uint32_t error)
{
    const char* found = nullptr;
    for (const ErrorText& entry : ERROR_TEXTS) {
        if (entry.error == error) {
            found = entry.text;
        }
    }
    if (found == nullptr && error != 0 && error < 4096) {
        found = linux_errno_text(static_cast<int>(error));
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
// terminator on success, the size needed when the buffer is too small. The name found is kept
// for the effective user it was found for (platform_begin_reading drops it for another).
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
