// Where the program runs, on Linux. The order follows the sources' weight, as service managers
// that detect virtualization order theirs: a hypervisor that the firmware names decisively
// first, the processor's own word next, then the firmware's other names, the device tree, the
// ACPI devices and /sys/hypervisor; containers by the files their engines leave, then by pid 1's
// view; the kernel's release for WSL; /proc/cpuinfo for an emulator. Every read is one of the
// layer's readers (no wait, close-on-exec, the fault hook asked first), and a file that cannot
// be read is no evidence: nothing here fails.

#include "linux_environment.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "linux_processor.h"
#include "linux_sysfs.h"
#include "platform/environment_rules.h"
#include "root_device.h"

namespace {

// Enough for the head of /proc/cpuinfo (its first processor), pid 1's environment as far as
// container= is usually found, and any cgroup list or one-line attribute.
constexpr std::size_t TEXT_SIZE = 4096;
constexpr std::size_t LINE_SIZE = 256;

// The initial network namespace's inode since Linux 6.18 (NET_NS_INIT_INO of <linux/nsfs.h>).
// Every other namespace is numbered from 0xF0000000 up, on every kernel, so this number is
// never another namespace's.
constexpr unsigned long long INITIAL_NETWORK_NAMESPACE = 0xEFFFFFF9ULL;
constexpr int FIXED_NAMESPACE_MAJOR = 6;
constexpr int FIXED_NAMESPACE_MINOR = 18;

struct Place {
    const char* root;
};

// root + path (path absolute) into full. Returns false when it does not fit.
bool full_path(const Place& place, const char* path, char* full, std::size_t size)
{
    return std::snprintf(full, size, "%s%s", place.root, path) < static_cast<int>(size);
}

// The text of the file at path below the root, or false when it cannot be read (absent,
// refused, failed): no evidence either way.
bool read_text(const Place& place, const char* path, char* text, std::size_t size)
{
    char full[PATH_MAX];
    std::size_t length = 0;
    text[0] = '\0';
    return full_path(place, path, full, sizeof full) &&
           linux_read_file_at(AT_FDCWD, full, text, size, &length) == LINUX_READ_DONE;
}

// A one-line attribute, its line end dropped and trailing blanks too (the firmware pads its
// strings); false when unreadable or empty.
bool read_line(const Place& place, const char* path, char* text, std::size_t size)
{
    char full[PATH_MAX];
    text[0] = '\0';
    if (!full_path(place, path, full, sizeof full) ||
        linux_read_attribute_at(AT_FDCWD, full, text, size) != LINUX_READ_DONE) {
        return false;
    }
    std::size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\n' || text[length - 1] == '\t')) {
        text[--length] = '\0';
    }
    return length > 0;
}

bool exists(const Place& place, const char* path)
{
    char full[PATH_MAX];
    return full_path(place, path, full, sizeof full) && linux_exists_at(AT_FDCWD, full, true) == LINUX_READ_DONE;
}

bool link_text(const Place& place, const char* path, char* text, std::size_t size)
{
    char full[PATH_MAX];
    return full_path(place, path, full, sizeof full) &&
           linux_link_text_at(AT_FDCWD, full, text, size) == LINUX_READ_DONE;
}

// "path exists" as evidence text.
void shown_exists(char* shown, std::size_t size, const char* path)
{
    std::snprintf(shown, size, "%s exists", path);
}

// The value of the line "key<blanks>: value" of a /proc text, into value; false when none.
bool line_value(const char* text, const char* key, char* value, std::size_t size)
{
    const std::size_t key_length = std::strlen(key);
    for (const char* line = text; *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - line) : std::strlen(line);
        if (length > key_length && std::strncmp(line, key, key_length) == 0 &&
            (line[key_length] == '\t' || line[key_length] == ' ' || line[key_length] == ':')) {
            const char* colon = static_cast<const char*>(std::memchr(line, ':', length));
            const char* from = colon != nullptr ? colon + 1 : line + length;
            while (from < line + length && *from == ' ') {
                ++from;
            }
            environment_copy_printable(value, size, from, static_cast<std::size_t>(line + length - from));
            return true;
        }
        line += length;
        if (*line == '\n') {
            ++line;
        }
    }
    return false;
}

// The firmware's strings, as the kernel publishes the SMBIOS tables to every user (the serial
// numbers and UUID are root's alone and not read).
constexpr const char* DMI_FILES[FIRMWARE_FIELD_COUNT] = {
    "/sys/class/dmi/id/sys_vendor",    "/sys/class/dmi/id/product_name", "/sys/class/dmi/id/board_vendor",
    "/sys/class/dmi/id/bios_vendor",   "/sys/class/dmi/id/chassis_asset_tag",
};
constexpr const char* DMI_SOURCES[FIRMWARE_FIELD_COUNT] = {
    "dmi-sys-vendor", "dmi-product-name", "dmi-board-vendor", "dmi-bios-vendor", "dmi-chassis-asset-tag",
};

const char* firmware(const Place& place, EnvironmentFacts* facts)
{
    static char values[FIRMWARE_FIELD_COUNT][LINE_SIZE];
    FirmwareStrings strings{};
    for (unsigned field = 0; field < FIRMWARE_FIELD_COUNT; ++field) {
        strings.source[field] = DMI_SOURCES[field];
        strings.value[field] = read_line(place, DMI_FILES[field], values[field], LINE_SIZE) ? values[field] : nullptr;
    }
    return environment_from_firmware(strings, facts);
}

// Xen shows its type to every domain, its own control domain included, which is the machine's
// host rather than a guest.
void xen_hypervisor(const Place& place, EnvironmentFacts* facts)
{
    char type[LINE_SIZE];
    char capabilities[LINE_SIZE];
    if (!read_line(place, "/sys/hypervisor/type", type, sizeof type) || std::strcmp(type, "xen") != 0) {
        return;
    }
    if (read_line(place, "/proc/xen/capabilities", capabilities, sizeof capabilities) &&
        std::strstr(capabilities, "control_d") != nullptr) {
        return;
    }
    if (environment_affirm(facts, EnvironmentTopic::virtual_machine, "sys-hypervisor-type", type)) {
        environment_name(facts->hypervisor, "xen");
    }
}

struct Compatible {
    const char* prefix;
    const char* hypervisor;  // "" when it names none
};

// The hypervisor node that the firmware of an aarch64 (or other device-tree) guest carries.
constexpr Compatible HYPERVISOR_NODES[] = {
    {"linux,kvm", "kvm"},
    {"xen,xen", "xen"},
    {"vmware", "vmware"},
    {"", ""},
};

void device_tree(const Place& place, EnvironmentFacts* facts)
{
    static char text[LINE_SIZE];
    // /proc/device-tree is a link to the firmware folder; older systems have only the link.
    const bool node = read_line(place, "/sys/firmware/devicetree/base/hypervisor/compatible", text, sizeof text) ||
                      read_line(place, "/proc/device-tree/hypervisor/compatible", text, sizeof text);
    if (node) {
        // The property is a list of NUL-terminated names; the first is the most exact.
        for (const Compatible& known : HYPERVISOR_NODES) {
            if (std::strncmp(text, known.prefix, std::strlen(known.prefix)) == 0) {
                if (environment_affirm(facts, EnvironmentTopic::virtual_machine, "device-tree-hypervisor", text)) {
                    environment_name(facts->hypervisor, known.hypervisor[0] != '\0' ? known.hypervisor : nullptr);
                }
                break;
            }
        }
    }
    // QEMU's board for virtual machines ("virt"), whatever runs it.
    if ((read_line(place, "/sys/firmware/devicetree/base/compatible", text, sizeof text) ||
         read_line(place, "/proc/device-tree/compatible", text, sizeof text)) &&
        std::strcmp(text, "linux,dummy-virt") == 0 &&
        environment_affirm(facts, EnvironmentTopic::virtual_machine, "device-tree-compatible", text)) {
        environment_name(facts->hypervisor, "qemu");
    }
}

// The ACPI device of a virtual machine generation counter (compatible id VM_GEN_COUNTER or
// VMGENCTR, which only hypervisors provide): a virtual machine, and where its counter lies.
// Linux keeps the counter to the kernel (the vmgenid driver feeds it to the random generator),
// so no process can read it. Lists the folder with the system call itself and a buffer of its
// own, which leaves the heap alone.
void generation_device(const Place& place, EnvironmentFacts* facts)
{
    char folder[PATH_MAX];
    const char* const devices = "/sys/bus/acpi/devices";
    bool found = false;
    if (full_path(place, devices, folder, sizeof folder) && linux_injected_fault(folder) == 0) {
        const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
        alignas(8) static char entries[4096];
        for (long got = 0; fd >= 0 && !found && (got = syscall(SYS_getdents64, fd, entries, sizeof entries)) > 0;) {
            for (long at = 0; at < got && !found;) {
                // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
                unsigned short record = 0;
                std::memcpy(&record, entries + at + 16, sizeof record);
                const char* name = entries + at + 19;
                at += record;
                if (name[0] == '.' || record == 0) {
                    continue;
                }
                char path[PATH_MAX];
                char alias[LINE_SIZE];
                if (std::snprintf(path, sizeof path, "%s/%s/modalias", devices, name) >= static_cast<int>(sizeof path) ||
                    !read_line(place, path, alias, sizeof alias)) {
                    continue;
                }
                if (environment_contains_folded(alias, ":VM_GEN_COUNTER:") ||
                    environment_contains_folded(alias, ":VMGENCTR:")) {
                    char shown[EVIDENCE_TEXT_SIZE];
                    std::snprintf(shown, sizeof shown, "%.40s: %.100s", name, alias);
                    environment_affirm(facts, EnvironmentTopic::virtual_machine, "acpi-vm-generation-device", shown);
                    std::snprintf(facts->generation_source, sizeof facts->generation_source,
                                  "ACPI device %s is present; Linux keeps its counter inside the kernel", name);
                    found = true;
                }
            }
        }
        if (fd >= 0) {
            close(fd);
        }
    }
    if (!found) {
        std::snprintf(facts->generation_source, sizeof facts->generation_source,
                      "none: Linux shows no virtual machine generation counter to processes");
    }
    facts->generation_counter = Answer::no;
}

// A container engine's name as the files give it ("docker", "lxc", "systemd-nspawn").
void container_named(EnvironmentFacts* facts, const char* source, const char* shown, const char* kind)
{
    if (environment_affirm(facts, EnvironmentTopic::container, source, shown)) {
        environment_name(facts->container_kind, kind);
    }
}

struct CgroupMark {
    const char* marker;
    const char* kind;
};

// Paths that the engines give their containers' cgroups, as pid 1 of a container without a
// cgroup namespace of its own sees them. The orchestrator before its runtimes.
constexpr CgroupMark CGROUP_MARKS[] = {
    {"/kubepods", "kubernetes"}, {"libpod", "podman"}, {"/docker/", "docker"},
    {"/docker-", "docker"},      {"/lxc/", "lxc"},     {"/lxc.payload", "lxc"},
};

void init_cgroup(const Place& place, EnvironmentFacts* facts)
{
    static char text[TEXT_SIZE];
    if (!read_text(place, "/proc/1/cgroup", text, sizeof text)) {
        return;
    }
    for (const CgroupMark& mark : CGROUP_MARKS) {
        const char* found = std::strstr(text, mark.marker);
        if (found == nullptr) {
            continue;
        }
        const char* line = found;
        while (line > text && line[-1] != '\n') {
            --line;
        }
        const char* end = std::strchr(found, '\n');
        char shown[EVIDENCE_TEXT_SIZE];
        environment_copy_printable(shown, sizeof shown, line,
                                   end != nullptr ? static_cast<std::size_t>(end - line) : std::strlen(line));
        container_named(facts, "init-cgroup", shown, mark.kind);
        return;
    }
}

// The name that systemd and the engines give in container= (the file /run/systemd/container, pid
// 1's environment); "wsl" is WSL's own, which is no container.
void container_variable(EnvironmentFacts* facts, const char* source, const char* value)
{
    if (value[0] == '\0') {
        return;
    }
    char shown[EVIDENCE_TEXT_SIZE];
    std::snprintf(shown, sizeof shown, "container=%s", value);
    if (std::strcmp(value, "wsl") == 0) {
        environment_affirm(facts, EnvironmentTopic::wsl, source, shown);
        return;
    }
    container_named(facts, source, shown, value);
}

// Readable only with the right to trace pid 1 (root, mostly); refused is no evidence.
void init_environment(const Place& place, EnvironmentFacts* facts)
{
    static char text[TEXT_SIZE];
    char full[PATH_MAX];
    std::size_t length = 0;
    if (!full_path(place, "/proc/1/environ", full, sizeof full) ||
        linux_read_file_at(AT_FDCWD, full, text, sizeof text, &length) != LINUX_READ_DONE) {
        return;
    }
    for (std::size_t at = 0; at < length;) {
        const char* entry = text + at;
        const std::size_t entry_length = strnlen(entry, length - at);
        if (entry_length > 10 && std::strncmp(entry, "container=", 10) == 0 && at + entry_length < length) {
            char value[ENVIRONMENT_NAME_SIZE];
            environment_copy_printable(value, sizeof value, entry + 10, entry_length - 10);
            container_variable(facts, "init-environ", value);
            return;
        }
        at += entry_length + 1;
    }
}

// Older kernels print pid 1's number in /proc/1/sched as the initial pid namespace knows it
// ("init (1, #threads: 1)"): another number than 1 is a pid namespace of its own. Newer kernels
// print the reader's number, 1, which tells nothing.
void init_schedule(const Place& place, EnvironmentFacts* facts)
{
    char text[LINE_SIZE];
    if (!read_text(place, "/proc/1/sched", text, sizeof text)) {
        return;
    }
    char* end = std::strchr(text, '\n');
    if (end != nullptr) {
        *end = '\0';
    }
    const char* threads = std::strstr(text, ", #threads:");
    if (threads == nullptr) {
        return;
    }
    const char* digits = threads;
    while (digits > text && digits[-1] >= '0' && digits[-1] <= '9') {
        --digits;
    }
    if (digits == threads || digits == text || digits[-1] != '(') {
        return;
    }
    const long pid = std::strtol(digits, nullptr, 10);
    if (pid != 1) {
        container_named(facts, "init-sched-pid", text, nullptr);
    }
}

// The service account that Kubernetes mounts into its pods' containers, where systems link /var/run
// to /run and where they do not.
constexpr const char* SERVICE_ACCOUNTS[] = {"/run/secrets/kubernetes.io/serviceaccount",
                                            "/var/run/secrets/kubernetes.io/serviceaccount"};
// The calling thread's table first: a thread may have a root of its own (kernels before 3.17 have
// no thread-self).
constexpr const char* MOUNT_TABLES[] = {"/proc/thread-self/mountinfo", "/proc/self/mountinfo"};

void containers(const Place& place, EnvironmentFacts* facts)
{
    char shown[EVIDENCE_TEXT_SIZE];
    char value[LINE_SIZE];
    for (const char* path : SERVICE_ACCOUNTS) {
        if (exists(place, path)) {
            shown_exists(shown, sizeof shown, path);
            container_named(facts, "kubernetes-service-account", shown, "kubernetes");
            break;
        }
    }
    if (read_line(place, "/run/systemd/container", value, sizeof value)) {
        container_variable(facts, "systemd-container-file", value);
    }
    if (exists(place, "/run/.containerenv")) {
        shown_exists(shown, sizeof shown, "/run/.containerenv");
        container_named(facts, "containerenv-file", shown, "podman");
    }
    if (exists(place, "/.dockerenv")) {
        shown_exists(shown, sizeof shown, "/.dockerenv");
        container_named(facts, "dockerenv-file", shown, "docker");
    }
    init_environment(place, facts);
    init_cgroup(place, facts);
    // OpenVZ's and Virtuozzo's containers have /proc/vz without the host's /proc/bc.
    if (exists(place, "/proc/vz") && !exists(place, "/proc/bc")) {
        container_named(facts, "openvz-proc", "/proc/vz exists without /proc/bc", "openvz");
    }
    init_schedule(place, facts);
    // A root on overlay is how images are run, and also how live systems boot: worth showing,
    // not enough to say yes.
    char full[PATH_MAX];
    char type[ENVIRONMENT_NAME_SIZE];
    bool typed = false;
    for (const char* table : MOUNT_TABLES) {
        if (!typed && full_path(place, table, full, sizeof full)) {
            typed = linux_root_type_in(full, type, sizeof type) == LINUX_READ_DONE;
        }
    }
    if (typed && (std::strcmp(type, "overlay") == 0 || std::strcmp(type, "aufs") == 0)) {
        std::snprintf(shown, sizeof shown, "/ is mounted from %s (weak: live systems do it too)", type);
        environment_note(facts, EnvironmentTopic::container, "mountinfo-root-overlay", shown);
    }
    if (facts->container != Answer::yes && environment_has_evidence(*facts, EnvironmentTopic::container)) {
        facts->container = Answer::unknown;
    }
}

// The handler through which WSL runs Windows programs; newer releases register it late, by
// another name.
constexpr const char* WSL_INTEROP[] = {"/proc/sys/fs/binfmt_misc/WSLInterop", "/proc/sys/fs/binfmt_misc/WSLInterop-late"};

void wsl(const Place& place, const char* release, EnvironmentFacts* facts)
{
    char shown[EVIDENCE_TEXT_SIZE];
    if (environment_contains_folded(release, "microsoft") || environment_contains_folded(release, "wsl")) {
        environment_affirm(facts, EnvironmentTopic::wsl, "kernel-osrelease", release);
    }
    for (const char* path : WSL_INTEROP) {
        if (exists(place, path)) {
            shown_exists(shown, sizeof shown, path);
            environment_affirm(facts, EnvironmentTopic::wsl, "wsl-interop-binfmt", shown);
            break;
        }
    }
    if (exists(place, "/run/WSL")) {
        shown_exists(shown, sizeof shown, "/run/WSL");
        environment_affirm(facts, EnvironmentTopic::wsl, "run-wsl", shown);
    }
}

// A user-mode emulator (qemu-user, box64, FEX) runs the program's instructions but leaves the
// kernel's /proc/cpuinfo as it is, which then describes the host's processor: each kernel
// architecture writes lines of its own ("vendor_id" on x86, "CPU implementer" on arm64). An
// emulator that rewrites the file leaves no evidence, and the answer stays no.
void emulation(const Place& place, const char* architecture, EnvironmentFacts* facts)
{
    static char text[TEXT_SIZE];
    if (architecture == nullptr || !read_text(place, "/proc/cpuinfo", text, sizeof text)) {
        return;
    }
    char value[LINE_SIZE];
    const bool x86 = line_value(text, "vendor_id", value, sizeof value);
    char arm_value[LINE_SIZE];
    const bool arm = line_value(text, "CPU implementer", arm_value, sizeof arm_value);
    const char* host = nullptr;
    if (std::strcmp(architecture, "aarch64") == 0 && x86 && !arm) {
        host = "x86-64";
    } else if (std::strcmp(architecture, "x86-64") == 0 && arm && !x86) {
        host = "aarch64";
        std::memcpy(value, arm_value, sizeof value);
    }
    if (host == nullptr) {
        return;
    }
    char shown[EVIDENCE_TEXT_SIZE];
    std::snprintf(shown, sizeof shown, "/proc/cpuinfo describes an %s processor (%s: %.60s)", host,
                  x86 ? "vendor_id" : "CPU implementer", value);
    if (environment_affirm(facts, EnvironmentTopic::emulation, "cpuinfo-architecture", shown)) {
        char name[ENVIRONMENT_NAME_SIZE];
        std::snprintf(name, sizeof name, "%s on %s", architecture, host);
        environment_name(facts->emulation, name);
    }
}

// The inode in a namespace link's text "net:[4026531833]"; false when it is no such text.
bool namespace_inode(const char* text, unsigned long long* inode)
{
    if (std::strncmp(text, "net:[", 5) != 0) {
        return false;
    }
    char* end = nullptr;
    *inode = std::strtoull(text + 5, &end, 10);
    return end != text + 5 && std::strcmp(end, "]") == 0;
}

// Whether the kernel release ("6.18.2-arch1") is at least major.minor.
bool release_at_least(const char* release, int major, int minor)
{
    char* end = nullptr;
    const long found_major = std::strtol(release, &end, 10);
    if (end == release || *end != '.') {
        return false;
    }
    const char* minor_text = end + 1;
    const long found_minor = std::strtol(minor_text, &end, 10);
    if (end == minor_text) {
        return false;
    }
    return found_major > major || (found_major == major && found_minor >= minor);
}

// The calling thread's network namespace against the host's. The initial namespace has a fixed
// number since Linux 6.18, which settles it at once; before, pid 1's namespace stands for the
// host's, but only a process allowed to trace pid 1 may look at it, and in a container pid 1 is
// the container's own, which tells nothing of the host.
void network_namespace(const Place& place, const char* release, EnvironmentFacts* facts)
{
    facts->own_network_namespace = Answer::unknown;
    char own_text[LINE_SIZE];
    unsigned long long own = 0;
    if (!link_text(place, "/proc/thread-self/ns/net", own_text, sizeof own_text) ||
        !namespace_inode(own_text, &own)) {
        return;
    }
    if (own == INITIAL_NETWORK_NAMESPACE) {
        facts->own_network_namespace = Answer::no;
        return;
    }
    char shown[EVIDENCE_TEXT_SIZE];
    if (release_at_least(release, FIXED_NAMESPACE_MAJOR, FIXED_NAMESPACE_MINOR)) {
        std::snprintf(shown, sizeof shown, "thread's %.40s is not the initial net:[%llu] (Linux %.40s)", own_text,
                      INITIAL_NETWORK_NAMESPACE, release);
        environment_affirm(facts, EnvironmentTopic::network_namespace, "network-namespace-inode", shown);
        return;
    }
    char init_text[LINE_SIZE];
    unsigned long long init = 0;
    if (!link_text(place, "/proc/1/ns/net", init_text, sizeof init_text) || !namespace_inode(init_text, &init)) {
        return;
    }
    if (own != init) {
        std::snprintf(shown, sizeof shown, "thread's %.40s, pid 1's %.40s", own_text, init_text);
        environment_affirm(facts, EnvironmentTopic::network_namespace, "network-namespace-differs", shown);
    } else if (facts->container == Answer::no) {
        facts->own_network_namespace = Answer::no;
    }
}

}  // namespace

void linux_environment_at(const char* root, const EnvironmentHints& hints, EnvironmentFacts* facts)
{
    environment_clear(facts);
    const Place place{root};
    char release[LINE_SIZE];
    if (!read_line(place, "/proc/sys/kernel/osrelease", release, sizeof release)) {
        release[0] = '\0';
    }

    // The firmware first: the hypervisor it names decisively (VirtualBox offering KVM's
    // interface, a cloud's own) wins over the processor's word, which wins over its other names.
    const char* firmware_named = firmware(place, facts);
    if (hints.cpuid != nullptr) {
        environment_from_cpuid(hints.cpuid, facts);
    }
    environment_name(facts->hypervisor, firmware_named);
    xen_hypervisor(place, facts);
    device_tree(place, facts);
    generation_device(place, facts);

    containers(place, facts);
    wsl(place, release, facts);
    emulation(place, hints.architecture, facts);
    network_namespace(place, release, facts);
}

void platform_environment(EnvironmentFacts* facts)
{
    const EnvironmentHints hints{linux_cpuid_instruction(), linux_own_architecture()};
    linux_environment_at("", hints, facts);
}
