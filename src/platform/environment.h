#pragma once
// Where the program runs: a virtual machine, a cloud, a container, WSL, an emulator. Each
// statement comes with the evidence that made it, and none is made without: the report shows
// both, so that a support desk can see why the identifier may not be tied to one machine.
// Each operating system's layer answers it; the tests give fixture trees.

#include <cstddef>
#include <cstdint>

constexpr std::size_t ENVIRONMENT_NAME_SIZE = 32;
constexpr std::size_t EVIDENCE_TEXT_SIZE = 160;
constexpr std::size_t MAX_EVIDENCE = 24;

// What an item of evidence speaks for.
enum class EnvironmentTopic : std::uint8_t {
    virtual_machine,
    cloud,
    container,
    network_namespace,
    wsl,
    emulation,
    generation_counter,
};

// One thing read that fired: what was read (a stable code such as "cpuid-hypervisor-bit",
// "dmi-sys-vendor", "dockerenv-file"), and what it showed, as printable ASCII ("KVMKVMKVM",
// "QEMU", "/.dockerenv exists").
struct EnvironmentEvidence {
    EnvironmentTopic topic;
    char source[ENVIRONMENT_NAME_SIZE];
    char shown[EVIDENCE_TEXT_SIZE];
};

// Three answers where a question may not be decidable from where the process stands.
enum class Answer : std::uint8_t { no, yes, unknown };

struct EnvironmentFacts {
    Answer virtual_machine;
    char hypervisor[ENVIRONMENT_NAME_SIZE];  // "kvm", "vmware", "microsoft", "xen", "qemu",
                                             // "oracle" (VirtualBox), "parallels", "bhyve",
                                             // "apple", "amazon", ...; empty when not told
    char cloud[ENVIRONMENT_NAME_SIZE];       // "amazon", "google", "microsoft", "oracle",
                                             // "alibaba", "digitalocean", ...; empty: none told
    Answer container;
    char container_kind[ENVIRONMENT_NAME_SIZE];  // "docker", "podman", "kubernetes", "lxc",
                                                 // "systemd-nspawn", ...; empty when not told
    // Whether the calling thread sees a network namespace of its own rather than the host's:
    // no when it is the host's; unknown when that cannot be told from where the thread stands
    // (pid 1's namespace refused to it, or pid 1 being a container's own init).
    Answer own_network_namespace;
    Answer wsl;
    Answer emulated;
    char emulation[ENVIRONMENT_NAME_SIZE];  // "x86-64 on arm64", "qemu-user"; empty: none told
    // Whether the system shows an unprivileged process a virtual machine generation counter
    // (changes when a VM is cloned or restored); where: generation_source.
    Answer generation_counter;
    char generation_source[EVIDENCE_TEXT_SIZE];
    EnvironmentEvidence evidence[MAX_EVIDENCE];
    std::size_t evidence_count;
};

// Fills *facts for the machine and the calling thread as they are now. Reads only what an
// unprivileged process may read, writes nothing, and never fails: what cannot be read is no
// evidence, and a question without evidence is answered no (or unknown where its absence
// proves nothing). Evidence too weak to settle a question alone (a root on overlay, which live
// systems have too) is shown, with the answer unknown. Not for two threads at once: the layers
// read into buffers of static storage (the library would call it under its lock). The Linux
// layer takes fixture trees through linux_environment_at (linux/linux_environment.h); the
// rules that every layer shares are in environment_rules.h.
void platform_environment(EnvironmentFacts* facts);
