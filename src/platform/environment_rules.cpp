/*
 * Turns what a platform layer reads into EnvironmentFacts: a CPUID reader checks the hypervisor
 * bit and the vendor signatures, a firmware reader matches vendor, product and asset tag strings
 * against a rule table, and an SMBIOS walker pulls those strings out of a raw table. Every finding
 * goes through environment_note, which keeps the evidence list bounded, and environment_affirm,
 * which also sets the topic's answer to yes. environment_name fills a name only while it is empty,
 * so whichever caller names a hypervisor or cloud first wins. The facts must be zeroed by
 * environment_clear first, since the evidence count and the empty-name tests rely on it;
 * smbios_firmware_strings fills the strings environment_from_firmware reads.
 */
#include "platform/environment_rules.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t LEAF_FEATURES = 1;
constexpr std::uint32_t HYPERVISOR_PRESENT = 1U << 31;  // leaf 1 ECX
// The vendor leaf: EBX, ECX and EDX together hold a 12-byte signature, which signature_of reads.
constexpr std::uint32_t LEAF_HYPERVISOR = 0x40000000U;
// Where a hypervisor that shows Hyper-V's interface at 0x40000000 puts its own leaves.
constexpr std::uint32_t LEAF_HYPERVISOR_SECOND = 0x40000100U;
// Three 32-bit registers of four bytes each.
constexpr std::size_t SIGNATURE_SIZE = 12;

// One byte more than the signature for the literal's terminator; only the first twelve are
// compared, so the padding NULs of a short signature must match as well.
struct Signature {
    char text[SIGNATURE_SIZE + 1];  // EBX, ECX, EDX as bytes, padded with NULs
    const char* hypervisor;
};

// The vendor signatures the hypervisors document for leaf 0x40000000.
constexpr Signature SIGNATURES[] = {
    {"KVMKVMKVM\0\0\0", "kvm"},
    {"TCGTCGTCGTCG", "qemu"},
    {"Microsoft Hv", "microsoft"},
    {"VMwareVMware", "vmware"},
    {"XenVMMXenVMM", "xen"},
    {"VBoxVBoxVBox", "oracle"},
    {" lrpepyh  vr", "parallels"},
    {"bhyve bhyve ", "bhyve"},
    {"ACRNACRNACRN", "acrn"},
    {"QNXQVMBSQG\0\0", "qnx"},
    {"Jailhouse\0\0\0", "jailhouse"},
    {"SRESRESRESRE", "sre"},
    {"HAXMHAXMHAXM", "haxm"},
};

// Null when no entry matches all twelve bytes, which environment_from_cpuid treats as an unknown
// hypervisor.
const char* hypervisor_of(const char* signature)
{
    for (const Signature& known : SIGNATURES) {
        if (std::memcmp(known.text, signature, SIGNATURE_SIZE) == 0) {
            return known.hypervisor;
        }
    }
    return nullptr;
}

// The signature of a hypervisor leaf, as bytes.
void signature_of(CpuidInstruction instruction, std::uint32_t leaf, char* signature)
{
    // Zeroed so any register the instruction leaves unwritten reads as NUL bytes; index 0 is EAX,
    // not part of the signature.
    std::uint32_t registers[4] = {};
    instruction(leaf, registers);
    std::memcpy(signature, &registers[1], 4);
    std::memcpy(signature + 4, &registers[2], 4);
    std::memcpy(signature + 8, &registers[3], 4);
}

// "0x40000000: KVMKVMKVM": the leaf and its signature without the padding.
void describe_signature(char* shown, std::size_t size, std::uint32_t leaf, const char* signature)
{
    // Trailing NULs are dropped before printing: the KVM signature gives length 9, so the text
    // reads "leaf 0x40000000: KVMKVMKVM"; any other unprintable byte becomes '?'.
    std::size_t length = SIGNATURE_SIZE;
    while (length > 0 && signature[length - 1] == '\0') {
        --length;
    }
    char printable[SIGNATURE_SIZE + 1];
    environment_copy_printable(printable, sizeof printable, signature, length);
    std::snprintf(shown, size, "leaf 0x%08x: %s", leaf, printable);
}

std::size_t evidence_of(const EnvironmentFacts& facts, EnvironmentTopic topic)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < facts.evidence_count; ++i) {
        count += facts.evidence[i].topic == topic ? 1 : 0;
    }
    return count;
}

// The question each topic answers, in the topics' order; a cloud is told by its name alone.
constexpr Answer EnvironmentFacts::*TOPIC_ANSWERS[] = {
    &EnvironmentFacts::virtual_machine, nullptr, &EnvironmentFacts::container,
    &EnvironmentFacts::own_network_namespace, &EnvironmentFacts::wsl, &EnvironmentFacts::emulated,
    &EnvironmentFacts::generation_counter,
};
// The table is indexed by the enum's value, so a topic added without an entry here fails to
// compile; the null cloud entry makes answer_of return null, and affirming a cloud only notes it.
static_assert(sizeof TOPIC_ANSWERS / sizeof TOPIC_ANSWERS[0] ==
              static_cast<std::size_t>(EnvironmentTopic::generation_counter) + 1);

Answer* answer_of(EnvironmentFacts* facts, EnvironmentTopic topic)
{
    Answer EnvironmentFacts::*const member = TOPIC_ANSWERS[static_cast<std::size_t>(topic)];
    return member != nullptr ? &(facts->*member) : nullptr;
}

bool starts_with(const char* text, const char* prefix)
{
    // A null text never matches; an empty prefix matches any other text.
    return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool ends_with(const char* text, const char* suffix)
{
    // Needs a non-null text; bare_metal_product checks for null before calling it.
    const std::size_t length = std::strlen(text);
    const std::size_t suffix_length = std::strlen(suffix);
    return length >= suffix_length && std::strcmp(text + length - suffix_length, suffix) == 0;
}

// The fields a vendor rule looks at.
constexpr unsigned VENDOR_FIELDS = (1U << FIRMWARE_SYSTEM_VENDOR) | (1U << FIRMWARE_BOARD_VENDOR) |
                                   (1U << FIRMWARE_BIOS_VENDOR);
// Each mask bit is 1 << FirmwareField, tested field by field in environment_from_firmware.
constexpr unsigned PRODUCT_FIELD = 1U << FIRMWARE_PRODUCT_NAME;
constexpr unsigned ANY_NAME_FIELD = VENDOR_FIELDS | PRODUCT_FIELD;
constexpr unsigned ASSET_TAG_FIELD = 1U << FIRMWARE_CHASSIS_ASSET_TAG;

// One rule fires per matching field it names, so a vendor written in several fields adds evidence
// once for each.
struct FirmwareRule {
    unsigned fields;       // which fields may begin with prefix
    const char* prefix;
    const char* product;   // the product name must begin with this too; null: any
    const char* hypervisor;  // a virtual machine of this hypervisor ("" unnamed); null: no VM
    bool decisive;         // its name wins over the processor's
    const char* cloud;     // the cloud it names; null: none
};

// Vendor and product names that only virtual machines carry, and the clouds' own marks. Physical
// machines of the same makers are left out on purpose: a Surface is "Microsoft Corporation", a
// SPARC server "Oracle Corporation", and coreboot laptops boot SeaBIOS.
constexpr FirmwareRule FIRMWARE_RULES[] = {
    {ANY_NAME_FIELD, "QEMU", nullptr, "qemu", false, nullptr},
    {ANY_NAME_FIELD, "KVM", nullptr, "kvm", false, nullptr},
    {ANY_NAME_FIELD, "KubeVirt", nullptr, "kvm", false, nullptr},
    {ANY_NAME_FIELD, "VMware", nullptr, "vmware", false, nullptr},
    {ANY_NAME_FIELD, "VMW", nullptr, "vmware", false, nullptr},
    {ANY_NAME_FIELD, "innotek GmbH", nullptr, "oracle", true, nullptr},
    {ANY_NAME_FIELD, "VirtualBox", nullptr, "oracle", true, nullptr},
    {ANY_NAME_FIELD, "Xen", nullptr, "xen", true, nullptr},
    {ANY_NAME_FIELD, "Bochs", nullptr, "bochs", false, nullptr},
    {ANY_NAME_FIELD, "Parallels", nullptr, "parallels", true, nullptr},
    {ANY_NAME_FIELD, "BHYVE", nullptr, "bhyve", false, nullptr},
    {PRODUCT_FIELD, "Apple Virtualization", nullptr, "apple", true, nullptr},
    {VENDOR_FIELDS, "Microsoft Corporation", "Virtual Machine", "microsoft", false, nullptr},
    {VENDOR_FIELDS, "Amazon EC2", nullptr, "amazon", true, "amazon"},
    {VENDOR_FIELDS, "Google", "Google Compute Engine", "google", true, "google"},
    {VENDOR_FIELDS, "OpenStack Foundation", "OpenStack Nova", "", false, "openstack"},
    {VENDOR_FIELDS, "Alibaba Cloud", nullptr, nullptr, false, "alibaba"},
    {VENDOR_FIELDS, "DigitalOcean", nullptr, nullptr, false, "digitalocean"},
    {VENDOR_FIELDS, "Hetzner", nullptr, nullptr, false, "hetzner"},
    {VENDOR_FIELDS, "Tencent Cloud", nullptr, nullptr, false, "tencent"},
    {VENDOR_FIELDS, "Vultr", nullptr, nullptr, false, "vultr"},
    {ASSET_TAG_FIELD, "7783-7084-3265-9085-8269-3286-77", nullptr, nullptr, false, "microsoft"},
    {ASSET_TAG_FIELD, "OracleCloud.com", nullptr, nullptr, false, "oracle"},
};

// A cloud's bare-metal machine keeps the cloud's vendor name ("Amazon EC2", "m5.metal").
bool bare_metal_product(const char* product)
{
    // With "m5.metal" under "Amazon EC2" the cloud is still noted, but no virtual machine is
    // affirmed.
    return product != nullptr && (ends_with(product, ".metal") || ends_with(product, "-metal"));
}

}  // namespace

// Zero leaves every answer at Answer::no, every name empty and the evidence count at 0.
void environment_clear(EnvironmentFacts* facts) { std::memset(facts, 0, sizeof *facts); }

// Copies at most size - 1 bytes and always terminates. Bytes outside 0x20 to 0x7e become '?', high
// bytes included, whether char is signed or not.
void environment_copy_printable(char* buffer, std::size_t size, const char* text, std::size_t length)
{
    if (size == 0) {
        return;
    }
    std::size_t used = 0;
    for (; used < length && used + 1 < size; ++used) {
        const char c = text[used];
        buffer[used] = c >= 0x20 && c < 0x7f ? c : '?';
    }
    buffer[used] = '\0';
}

// ASCII case-folded substring search: "Hyper-V" contains "hyper". A match cut short by the end of
// text fails, and an empty word is found in any text.
bool environment_contains_folded(const char* text, const char* word)
{
    const std::size_t length = std::strlen(word);
    for (; *text != '\0'; ++text) {
        std::size_t i = 0;
        while (i < length && text[i] != '\0') {
            char a = text[i];
            char b = word[i];
            a = a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a;
            b = b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b;
            if (a != b) {
                break;
            }
            ++i;
        }
        if (i == length) {
            return true;
        }
    }
    return length == 0;
}

bool environment_has_evidence(const EnvironmentFacts& facts, EnvironmentTopic topic)
{
    return evidence_of(facts, topic) != 0;
}

// Returns true when the item was stored or its topic is already shown; in that second case on a
// full list the new item is dropped, yet environment_affirm still sets the answer.
bool environment_note(EnvironmentFacts* facts, EnvironmentTopic topic, const char* source, const char* shown)
{
    std::size_t slot = facts->evidence_count;
    if (slot >= MAX_EVIDENCE) {
        if (evidence_of(*facts, topic) != 0) {
            return true;  // the topic is shown already; the list keeps room for the others
        }
        // The last item of a topic that has another gives way, so every topic keeps one.
        slot = MAX_EVIDENCE;
        // Scanning from the back replaces the latest item of a topic that has two or more, so the
        // earlier evidence of each topic stays.
        for (std::size_t i = MAX_EVIDENCE; i-- > 0;) {
            if (evidence_of(*facts, facts->evidence[i].topic) > 1) {
                slot = i;
                break;
            }
        }
        if (slot == MAX_EVIDENCE) {
            return false;
        }
    } else {
        // The count grows only when a slot is appended; a replacement keeps it at MAX_EVIDENCE.
        ++facts->evidence_count;
    }
    EnvironmentEvidence& item = facts->evidence[slot];
    item.topic = topic;
    // Source and shown are cut to 31 and 159 characters by their field sizes.
    environment_copy_printable(item.source, sizeof item.source, source, std::strlen(source));
    environment_copy_printable(item.shown, sizeof item.shown, shown, std::strlen(shown));
    return true;
}

// The answer becomes yes only when the evidence was kept, so an answer is not left yes without
// something the report can show.
bool environment_affirm(EnvironmentFacts* facts, EnvironmentTopic topic, const char* source, const char* shown)
{
    if (!environment_note(facts, topic, source, shown)) {
        return false;
    }
    if (Answer* answer = answer_of(facts, topic); answer != nullptr) {
        *answer = Answer::yes;
    }
    return true;
}

// The first name stays: a later call, from CPUID or from firmware, cannot overwrite a field that
// is already filled.
void environment_name(char* field, const char* name)
{
    if (field[0] == '\0' && name != nullptr) {
        environment_copy_printable(field, ENVIRONMENT_NAME_SIZE, name, std::strlen(name));
    }
}

void environment_from_cpuid(CpuidInstruction instruction, EnvironmentFacts* facts)
{
    std::uint32_t registers[4] = {};
    instruction(LEAF_FEATURES, registers);
    // Without the hypervisor bit nothing is noted and the answers stay as they were.
    if ((registers[2] & HYPERVISOR_PRESENT) == 0) {
        return;
    }
    environment_affirm(facts, EnvironmentTopic::virtual_machine, "cpuid-hypervisor-bit", "leaf 1 ECX bit 31 set");
    char shown[EVIDENCE_TEXT_SIZE];
    char signature[SIGNATURE_SIZE];
    signature_of(instruction, LEAF_HYPERVISOR, signature);
    const char* first = hypervisor_of(signature);
    // A leaf that gives only zero bytes adds no vendor evidence, though the bit above has already
    // affirmed a virtual machine.
    bool any = false;
    for (const char byte : signature) {
        any = any || byte != '\0';
    }
    if (any) {
        describe_signature(shown, sizeof shown, LEAF_HYPERVISOR, signature);
        environment_affirm(facts, EnvironmentTopic::virtual_machine, "cpuid-hypervisor-vendor", shown);
    }
    // A hypervisor showing the Microsoft interface may keep its own signature at the second range;
    // a known non-Microsoft one there becomes the name, so a KVM signature at 0x40000100 names
    // "kvm".
    if (first != nullptr && std::strcmp(first, "microsoft") == 0) {
        signature_of(instruction, LEAF_HYPERVISOR_SECOND, signature);
        const char* second = hypervisor_of(signature);
        // Only a known signature counts: a hypervisor without the second range answers anything.
        if (second != nullptr && std::strcmp(second, "microsoft") != 0) {
            describe_signature(shown, sizeof shown, LEAF_HYPERVISOR_SECOND, signature);
            environment_affirm(facts, EnvironmentTopic::virtual_machine, "cpuid-hypervisor-vendor", shown);
            first = second;
        }
    }
    // When neither leaf gave a known signature the name is left as it was.
    environment_name(facts->hypervisor, first);
}

// Decisive rules write the hypervisor name at once; the first non-decisive named match is returned
// instead, for the caller to weigh against the CPUID name. A rule with a product prefix is skipped
// unless the product name begins with it.
const char* environment_from_firmware(const FirmwareStrings& strings, EnvironmentFacts* facts)
{
    const char* named = nullptr;
    const char* product = strings.value[FIRMWARE_PRODUCT_NAME];
    char shown[EVIDENCE_TEXT_SIZE];
    for (const FirmwareRule& rule : FIRMWARE_RULES) {
        if (rule.product != nullptr && !starts_with(product, rule.product)) {
            continue;
        }
        for (unsigned field = 0; field < FIRMWARE_FIELD_COUNT; ++field) {
            const char* value = strings.value[field];
            if ((rule.fields & (1U << field)) == 0 || value == nullptr || !starts_with(value, rule.prefix)) {
                continue;
            }
            if (rule.product != nullptr && field != FIRMWARE_PRODUCT_NAME) {
                // The product is non-null here because the product test above passed; the result
                // reads, for example, "Google (product: Google Compute Engine)".
                std::snprintf(shown, sizeof shown, "%s (product: %s)", value, product);
            } else {
                std::snprintf(shown, sizeof shown, "%s", value);
            }
            const char* source = strings.source[field];
            if (rule.cloud != nullptr &&
                environment_note(facts, EnvironmentTopic::cloud, source, shown)) {
                environment_name(facts->cloud, rule.cloud);
            }
            // Rules without a hypervisor name only a cloud, and a bare-metal product suppresses
            // the virtual machine; an empty hypervisor, as OpenStack has, affirms one without
            // naming it.
            if (rule.hypervisor == nullptr || bare_metal_product(product) ||
                !environment_affirm(facts, EnvironmentTopic::virtual_machine, source, shown)) {
                continue;
            }
            if (rule.decisive) {
                environment_name(facts->hypervisor, rule.hypervisor);
            } else if (named == nullptr && rule.hypervisor[0] != '\0') {
                named = rule.hypervisor;
            }
        }
    }
    return named;
}

namespace {

// The n-th (1-based) string of the structure whose strings begin at strings and whose table
// ends at end; null when n is 0 or past its last string.
const char* structure_string(const std::uint8_t* strings, const std::uint8_t* end, std::uint8_t n)
{
    // For strings "A\0B\0\0", n = 2 gives "B" and n = 3 gives null, because the loop stops at the
    // empty string.
    if (n == 0) {
        return nullptr;
    }
    const std::uint8_t* at = strings;
    for (std::uint8_t index = 1; at < end && *at != 0; ++index) {
        // Bounded by end, so a string missing its terminator yields null instead of reading past
        // the table.
        const auto* terminator = static_cast<const std::uint8_t*>(std::memchr(at, 0, static_cast<std::size_t>(end - at)));
        if (terminator == nullptr) {
            return nullptr;
        }
        if (index == n) {
            return reinterpret_cast<const char*>(at);
        }
        at = terminator + 1;
    }
    return nullptr;
}

// The byte at offset in the structure's formatted area holds the 1-based number of the wanted
// string.
struct SmbiosField {
    std::uint8_t type;
    std::uint8_t offset;  // of the string's number in the formatted area
    FirmwareField field;
};

constexpr SmbiosField SMBIOS_FIELDS[] = {
    {0, 4, FIRMWARE_BIOS_VENDOR},
    {1, 4, FIRMWARE_SYSTEM_VENDOR},
    {1, 5, FIRMWARE_PRODUCT_NAME},
    {2, 4, FIRMWARE_BOARD_VENDOR},
    {3, 8, FIRMWARE_CHASSIS_ASSET_TAG},
};

// Type 127 marks the end of the table; each header is type, length and a two-byte handle.
constexpr std::uint8_t SMBIOS_END_OF_TABLE = 127;
constexpr std::size_t SMBIOS_HEADER_SIZE = 4;

}  // namespace

void smbios_firmware_strings(const std::uint8_t* table, std::size_t length, FirmwareStrings* strings,
                             char (*storage)[FIRMWARE_STRING_SIZE])
{
    // Fields absent from the table stay null.
    for (const char*& value : strings->value) {
        value = nullptr;
    }
    // Only the first structure of each type is read; later ones of the same type are skipped.
    bool seen[SMBIOS_END_OF_TABLE + 1] = {};
    const std::uint8_t* const end = table + length;
    const std::uint8_t* at = table;
    while (static_cast<std::size_t>(end - at) >= SMBIOS_HEADER_SIZE) {
        const std::uint8_t type = at[0];
        const std::uint8_t formatted = at[1];
        // The walk stops at the end marker, or at a formatted length shorter than a header or
        // longer than what is left.
        if (type == SMBIOS_END_OF_TABLE || formatted < SMBIOS_HEADER_SIZE ||
            formatted > static_cast<std::size_t>(end - at)) {
            return;
        }
        const std::uint8_t* const text = at + formatted;
        // The strings end with an empty one: two NULs in a row (both there when it has none).
        const std::uint8_t* next = text;
        // For a string area "A\0\0", next stops on the NUL after 'A', and next + 2 is the
        // following structure; an area with no strings stops at once.
        while (next + 1 < end && (next[0] != 0 || next[1] != 0)) {
            ++next;
        }
        // A string area without its closing double NUL is cut off, and nothing after it is read.
        if (next + 1 >= end) {
            return;
        }
        if (type < SMBIOS_END_OF_TABLE && !seen[type]) {
            seen[type] = true;
            for (const SmbiosField& wanted : SMBIOS_FIELDS) {
                // A shorter, older structure may end before the offset; its field is then left
                // unset.
                if (wanted.type != type || wanted.offset >= formatted) {
                    continue;
                }
                // The bound next + 1 keeps the final NUL inside the range memchr searches.
                const char* value = structure_string(text, next + 1, at[wanted.offset]);
                if (value != nullptr) {
                    // Copied into the caller's storage, one row per field, so the values outlive
                    // the table buffer; unprintable bytes become '?'.
                    environment_copy_printable(storage[wanted.field], FIRMWARE_STRING_SIZE, value, std::strlen(value));
                    strings->value[wanted.field] = storage[wanted.field];
                }
            }
        }
        at = next + 2;
    }
}
