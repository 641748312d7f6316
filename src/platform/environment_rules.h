#pragma once
// What every operating system's environment layer shares: how an item of evidence is kept, and
// what the processor's identification instruction and the firmware's SMBIOS strings say of a
// hypervisor and a cloud. The layers gather; these rules decide, the same way on Linux and on
// Windows. Common code over the seam, with no system call of its own.
//
// The answers rest on the evidence by construction: environment_affirm keeps the item before it
// turns a question to yes, and a full list gives up an item of a topic that has another before
// it gives up the last one of any topic. So no yes stands without at least one item that names
// what fired.

#include <cstddef>
#include <cstdint>

#include "platform/environment.h"
#include "platform/processor.h"

// Every question no, every name empty, no evidence.
void environment_clear(EnvironmentFacts* facts);

// Keeps an item of evidence (source and shown are cut to their fields and made printable ASCII)
// and returns whether the topic now holds at least one item. Does not change any answer: for
// evidence that is worth showing but does not settle the question on its own.
bool environment_note(EnvironmentFacts* facts, EnvironmentTopic topic, const char* source, const char* shown);

// Keeps the item as environment_note does and, when the topic holds evidence, answers the
// topic's question yes (the network namespace's, the container's, ...). Returns whether it did.
bool environment_affirm(EnvironmentFacts* facts, EnvironmentTopic topic, const char* source, const char* shown);

// Copies name into field (ENVIRONMENT_NAME_SIZE bytes) when the field is still empty: the first
// source to name a thing names it; the layers ask the more telling sources first.
void environment_name(char* field, const char* name);

// Whether the topic holds at least one item of evidence.
bool environment_has_evidence(const EnvironmentFacts& facts, EnvironmentTopic topic);

// The processor's identification instruction on x86-64. Leaf 1 ECX bit 31 is set by every
// hypervisor that admits to itself; only then are the hypervisor leaves asked (on a processor
// without them, leaf 0x40000000 gives whatever the highest basic leaf holds). Its vendor
// signature names the hypervisor; where it is Hyper-V's interface and leaf 0x40000100 names
// another, that other one is the hypervisor (Xen and KVM offer Hyper-V's interface to Windows
// guests first). The name goes into facts->hypervisor only when that is empty.
void environment_from_cpuid(CpuidInstruction instruction, EnvironmentFacts* facts);

// The firmware's SMBIOS strings, as Linux publishes them under /sys/class/dmi/id and as Windows
// gives the raw table. A null or empty string was not read. Each field has the stable code that
// its evidence is named by.
enum FirmwareField : std::uint8_t {
    FIRMWARE_SYSTEM_VENDOR,   // type 1 manufacturer (sys_vendor)
    FIRMWARE_PRODUCT_NAME,    // type 1 product name
    FIRMWARE_BOARD_VENDOR,    // type 2 manufacturer
    FIRMWARE_BIOS_VENDOR,     // type 0 vendor
    FIRMWARE_CHASSIS_ASSET_TAG,  // type 3 asset tag
    FIRMWARE_FIELD_COUNT,
};
struct FirmwareStrings {
    const char* value[FIRMWARE_FIELD_COUNT];
    const char* source[FIRMWARE_FIELD_COUNT];
};

// What the strings say: a virtual machine by its vendor or product ("QEMU", "VMware, Inc.",
// "Microsoft Corporation" with "Virtual Machine", "innotek GmbH", ...) and a cloud only where
// the firmware names one ("Amazon EC2", "Google Compute Engine", Azure's and Oracle Cloud's
// asset tags, ...). A cloud's bare-metal machine ("m5.metal") is a cloud but no virtual machine.
// The hypervisor it names is written at once when it is decisive (VirtualBox, which may offer
// KVM's processor interface; Xen; the clouds' own), and otherwise returned, for the caller to
// use when the processor names none ("QEMU" is what KVM guests show too). Returns null when it
// names none.
const char* environment_from_firmware(const FirmwareStrings& strings, EnvironmentFacts* facts);

// The strings of an SMBIOS structure table (the structures themselves, without the entry point
// or the header Windows puts before them): the first type 0, 1, 2 and 3 structures' fields that
// FirmwareStrings holds, copied into storage (FIRMWARE_FIELD_COUNT strings of
// FIRMWARE_STRING_SIZE bytes) and pointed to from strings->value. A table that ends early or
// points outside itself gives what it held before that point. The sources are left alone.
constexpr std::size_t FIRMWARE_STRING_SIZE = 64;
void smbios_firmware_strings(const std::uint8_t* table, std::size_t length, FirmwareStrings* strings,
                             char (*storage)[FIRMWARE_STRING_SIZE]);

// Copies at most size - 1 bytes of text into buffer, terminated, each byte outside printable
// ASCII as '?'.
void environment_copy_printable(char* buffer, std::size_t size, const char* text, std::size_t length);

// Whether text contains word, ignoring ASCII case.
bool environment_contains_folded(const char* text, const char* word);
