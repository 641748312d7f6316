// Where the program runs, told by the Linux layer from fixture trees that copy what each kind of
// machine, cloud, container and emulator shows, with the processor's answers scripted; and by the
// rules of evidence that every layer shares.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "linux_environment.h"
#include "linux_sysfs.h"
#include "platform/environment.h"
#include "platform/environment_rules.h"

namespace {

// The processor of the case in progress: registers by leaf, zeros for any other.
std::map<std::uint32_t, std::array<std::uint32_t, 4>> processor;

void scripted_cpuid(std::uint32_t leaf, std::uint32_t registers[4])
{
    const auto found = processor.find(leaf);
    for (int i = 0; i < 4; ++i) {
        registers[i] = found != processor.end() ? found->second[static_cast<std::size_t>(i)] : 0;
    }
}

// A hypervisor's leaf as its vendor signature (12 bytes, NUL-padded) fills EBX, ECX, EDX.
std::array<std::uint32_t, 4> signature_leaf(const char* signature)
{
    char bytes[12] = {};
    std::memcpy(bytes, signature, std::strlen(signature) < 12 ? std::strlen(signature) : 12);
    std::array<std::uint32_t, 4> registers{0x40000010U, 0, 0, 0};
    std::memcpy(&registers[1], bytes, 4);
    std::memcpy(&registers[2], bytes + 4, 4);
    std::memcpy(&registers[3], bytes + 8, 4);
    return registers;
}

// A processor whose leaf 1 says there is a hypervisor (signature non-null) and which answers
// leaf 0x40000000 with signature, and 0x40000100 with second when given; a bare one otherwise.
void script_processor(const char* signature, const char* second = nullptr)
{
    processor.clear();
    processor[1] = {0x000806f8U, 0, signature != nullptr ? 0x80000000U : 0U, 0};
    if (signature != nullptr) {
        processor[0x40000000U] = signature_leaf(signature);
        // A processor without the leaves answers with the highest basic leaf's registers: had
        // the bit been ignored, this would read as a signature.
    } else {
        processor[0x40000000U] = signature_leaf("GenuineIntel");
    }
    if (second != nullptr) {
        processor[0x40000100U] = signature_leaf(second);
    }
}

std::string fixture(const char* name) { return std::string(TARNQUIST_FIXTURES_DIR) + "/environment/" + name; }

// The topics' names, in their order.
const char* const TOPIC_NAMES[] = {"virtual_machine", "cloud",     "container",         "network_namespace",
                                   "wsl",             "emulation", "generation_counter"};

const char* topic_name(EnvironmentTopic topic) { return TOPIC_NAMES[static_cast<std::size_t>(topic)]; }

std::string describe(const EnvironmentFacts& facts)
{
    std::string text;
    for (std::size_t i = 0; i < facts.evidence_count; ++i) {
        text += std::string("  ") + topic_name(facts.evidence[i].topic) + " " + facts.evidence[i].source + ": " +
                facts.evidence[i].shown + "\n";
    }
    return text;
}

bool has_source(const EnvironmentFacts& facts, EnvironmentTopic topic, const char* source)
{
    for (std::size_t i = 0; i < facts.evidence_count; ++i) {
        if (facts.evidence[i].topic == topic && std::strcmp(facts.evidence[i].source, source) == 0) {
            return true;
        }
    }
    return false;
}

bool printable(const char* text)
{
    for (; *text != '\0'; ++text) {
        if (*text < 0x20 || *text > 0x7e) {
            return false;
        }
    }
    return true;
}

// What holds of any answer, from any machine: a yes rests on evidence of its topic, a no has
// none, a cloud is named exactly when the firmware named one, and every item is printable and
// names what was read.
void expect_sound(const EnvironmentFacts& facts)
{
    struct Question {
        EnvironmentTopic topic;
        Answer answer;
    };
    const Question questions[] = {
        {EnvironmentTopic::virtual_machine, facts.virtual_machine},
        {EnvironmentTopic::container, facts.container},
        {EnvironmentTopic::network_namespace, facts.own_network_namespace},
        {EnvironmentTopic::wsl, facts.wsl},
        {EnvironmentTopic::emulation, facts.emulated},
    };
    for (const Question& question : questions) {
        const bool evidence = environment_has_evidence(facts, question.topic);
        if (question.answer == Answer::yes) {
            EXPECT_TRUE(evidence) << topic_name(question.topic) << " is yes without evidence";
        }
        if (question.answer == Answer::no) {
            EXPECT_FALSE(evidence) << topic_name(question.topic) << " is no with evidence:\n" << describe(facts);
        }
    }
    EXPECT_EQ(facts.cloud[0] != '\0', environment_has_evidence(facts, EnvironmentTopic::cloud)) << facts.cloud;
    EXPECT_LE(facts.evidence_count, MAX_EVIDENCE);
    for (std::size_t i = 0; i < facts.evidence_count && i < MAX_EVIDENCE; ++i) {
        EXPECT_NE(facts.evidence[i].source[0], '\0');
        EXPECT_NE(facts.evidence[i].shown[0], '\0');
        EXPECT_TRUE(printable(facts.evidence[i].source) && printable(facts.evidence[i].shown)) << describe(facts);
    }
    // The names are told only with an answer of yes.
    if (facts.virtual_machine != Answer::yes) {
        EXPECT_STREQ(facts.hypervisor, "");
    }
    if (facts.container != Answer::yes) {
        EXPECT_STREQ(facts.container_kind, "");
    }
    if (facts.emulated != Answer::yes) {
        EXPECT_STREQ(facts.emulation, "");
    }
}

struct Case {
    const char* tree;
    const char* architecture;
    const char* signature;         // leaf 0x40000000's; null: no hypervisor bit
    const char* second_signature;  // leaf 0x40000100's; null: none
    Answer virtual_machine;
    const char* hypervisor;
    const char* cloud;
    Answer container;
    const char* container_kind;
    Answer own_network_namespace;
    Answer wsl;
    const char* emulation;  // null: not emulated
    // Evidence that must be there, as "topic:source".
    std::vector<std::string> fired;
};

constexpr Answer N = Answer::no;
constexpr Answer Y = Answer::yes;
constexpr Answer U = Answer::unknown;

const Case CASES[] = {
    {"bare-metal", "x86-64", nullptr, nullptr, N, "", "", N, "", N, N, nullptr, {}},
    {"kvm", "x86-64", "KVMKVMKVM", nullptr, Y, "kvm", "", N, "", U, N, nullptr,
     {"virtual_machine:cpuid-hypervisor-bit", "virtual_machine:cpuid-hypervisor-vendor",
      "virtual_machine:dmi-sys-vendor", "virtual_machine:acpi-vm-generation-device"}},
    {"vmware", "x86-64", "VMwareVMware", nullptr, Y, "vmware", "", N, "", N, N, nullptr,
     {"virtual_machine:cpuid-hypervisor-vendor", "virtual_machine:dmi-sys-vendor", "virtual_machine:dmi-product-name"}},
    {"hyper-v", "x86-64", "Microsoft Hv", nullptr, Y, "microsoft", "", N, "", N, N, nullptr,
     {"virtual_machine:cpuid-hypervisor-vendor", "virtual_machine:dmi-sys-vendor"}},
    {"azure", "x86-64", "Microsoft Hv", nullptr, Y, "microsoft", "microsoft", N, "", N, N, nullptr,
     {"cloud:dmi-chassis-asset-tag", "virtual_machine:dmi-sys-vendor"}},
    {"surface", "x86-64", nullptr, nullptr, N, "", "", N, "", N, N, nullptr, {}},
    // Nitro shows KVM's signature; the firmware's name for it wins.
    {"aws", "x86-64", "KVMKVMKVM", nullptr, Y, "amazon", "amazon", N, "", N, N, nullptr,
     {"cloud:dmi-sys-vendor", "virtual_machine:dmi-sys-vendor", "virtual_machine:cpuid-hypervisor-vendor"}},
    {"aws-metal", "x86-64", nullptr, nullptr, N, "", "amazon", N, "", N, N, nullptr, {"cloud:dmi-sys-vendor"}},
    {"google", "x86-64", "KVMKVMKVM", nullptr, Y, "google", "google", N, "", N, N, nullptr,
     {"cloud:dmi-sys-vendor", "virtual_machine:dmi-sys-vendor"}},
    // VirtualBox offers KVM's interface to Linux guests.
    {"virtualbox", "x86-64", "KVMKVMKVM", nullptr, Y, "oracle", "", N, "", N, N, nullptr,
     {"virtual_machine:dmi-product-name", "virtual_machine:dmi-sys-vendor"}},
    // Xen with Hyper-V's interface in front of its own.
    {"xen-guest", "x86-64", "Microsoft Hv", "XenVMMXenVMM", Y, "xen", "", N, "", N, N, nullptr,
     {"virtual_machine:sys-hypervisor-type", "virtual_machine:cpuid-hypervisor-vendor"}},
    {"xen-host", "x86-64", nullptr, nullptr, N, "", "", N, "", N, N, nullptr, {}},
    {"arm-kvm", "aarch64", nullptr, nullptr, Y, "kvm", "", N, "", N, N, nullptr,
     {"virtual_machine:device-tree-hypervisor", "virtual_machine:device-tree-compatible"}},
    {"docker", "x86-64", "KVMKVMKVM", nullptr, Y, "kvm", "", Y, "docker", U, N, nullptr,
     {"container:dockerenv-file", "container:mountinfo-root-overlay", "virtual_machine:dmi-sys-vendor"}},
    {"podman", "x86-64", nullptr, nullptr, N, "", "", Y, "podman", U, N, nullptr,
     {"container:containerenv-file", "container:init-cgroup"}},
    {"kubernetes", "x86-64", nullptr, nullptr, N, "", "", Y, "kubernetes", U, N, nullptr,
     {"container:kubernetes-service-account", "container:dockerenv-file", "container:init-cgroup"}},
    {"lxc", "x86-64", nullptr, nullptr, N, "", "", Y, "lxc", U, N, nullptr,
     {"container:systemd-container-file", "container:init-environ"}},
    {"nspawn", "x86-64", nullptr, nullptr, N, "", "", Y, "systemd-nspawn", U, N, nullptr,
     {"container:systemd-container-file"}},
    {"old-pid-namespace", "x86-64", nullptr, nullptr, N, "", "", Y, "", U, N, nullptr, {"container:init-sched-pid"}},
    {"live-overlay", "x86-64", nullptr, nullptr, N, "", "", U, "", U, N, nullptr, {"container:mountinfo-root-overlay"}},
    {"wsl2", "x86-64", "Microsoft Hv", nullptr, Y, "microsoft", "", N, "", N, Y, nullptr,
     {"wsl:kernel-osrelease", "wsl:wsl-interop-binfmt", "wsl:run-wsl", "virtual_machine:cpuid-hypervisor-vendor"}},
    {"arm-program-on-x86", "aarch64", nullptr, nullptr, N, "", "", N, "", N, N, "aarch64 on x86-64",
     {"emulation:cpuinfo-architecture"}},
    {"x86-program-on-arm", "x86-64", nullptr, nullptr, N, "", "", N, "", N, N, "x86-64 on aarch64",
     {"emulation:cpuinfo-architecture"}},
    // The same processors read natively: no emulator.
    {"bare-metal", "x86-64", nullptr, nullptr, N, "", "", N, "", N, N, nullptr, {}},
    {"arm-kvm", "aarch64", nullptr, nullptr, Y, "kvm", "", N, "", N, N, nullptr, {}},
    {"own-namespace-fixed", "x86-64", nullptr, nullptr, N, "", "", N, "", Y, N, nullptr,
     {"network_namespace:network-namespace-inode"}},
    {"initial-namespace-fixed", "x86-64", nullptr, nullptr, N, "", "", N, "", N, N, nullptr, {}},
    {"own-namespace-old", "x86-64", nullptr, nullptr, N, "", "", N, "", Y, N, nullptr,
     {"network_namespace:network-namespace-differs"}},
};

EnvironmentTopic topic_named(const std::string& name)
{
    for (std::size_t i = 0; i < sizeof TOPIC_NAMES / sizeof TOPIC_NAMES[0]; ++i) {
        if (name == TOPIC_NAMES[i]) {
            return static_cast<EnvironmentTopic>(i);
        }
    }
    ADD_FAILURE() << "no topic " << name;
    return EnvironmentTopic::generation_counter;
}

EnvironmentFacts read_tree(const char* tree, const char* architecture, CpuidInstruction cpuid)
{
    EnvironmentFacts facts;
    std::memset(&facts, 0x5a, sizeof facts);  // whatever was there before is replaced
    linux_environment_at(fixture(tree).c_str(), EnvironmentHints{cpuid, architecture}, &facts);
    return facts;
}

}  // namespace

TEST(LinuxEnvironment, EachMachineGivesItsAnswersWithTheEvidenceThatFired)
{
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.tree);
        script_processor(c.signature, c.second_signature);
        const CpuidInstruction cpuid = std::strcmp(c.architecture, "x86-64") == 0 ? scripted_cpuid : nullptr;
        const EnvironmentFacts facts = read_tree(c.tree, c.architecture, cpuid);
        EXPECT_EQ(facts.virtual_machine, c.virtual_machine) << describe(facts);
        EXPECT_STREQ(facts.hypervisor, c.hypervisor) << describe(facts);
        EXPECT_STREQ(facts.cloud, c.cloud) << describe(facts);
        EXPECT_EQ(facts.container, c.container) << describe(facts);
        EXPECT_STREQ(facts.container_kind, c.container_kind) << describe(facts);
        EXPECT_EQ(facts.own_network_namespace, c.own_network_namespace) << describe(facts);
        EXPECT_EQ(facts.wsl, c.wsl) << describe(facts);
        EXPECT_EQ(facts.emulated, c.emulation != nullptr ? Y : N) << describe(facts);
        EXPECT_STREQ(facts.emulation, c.emulation != nullptr ? c.emulation : "") << describe(facts);
        // Linux hands no process a generation counter, and says where one is when there is one.
        EXPECT_EQ(facts.generation_counter, N);
        EXPECT_NE(facts.generation_source[0], '\0');
        for (const std::string& fired : c.fired) {
            const std::size_t colon = fired.find(':');
            EXPECT_TRUE(has_source(facts, topic_named(fired.substr(0, colon)), fired.substr(colon + 1).c_str()))
                << fired << " missing from\n"
                << describe(facts);
        }
        expect_sound(facts);
    }
}

// The evidence names what it saw, not only which file: the signature, the firmware's string,
// the device.
TEST(LinuxEnvironment, EvidenceShowsWhatWasRead)
{
    script_processor("KVMKVMKVM");
    const EnvironmentFacts kvm = read_tree("kvm", "x86-64", scripted_cpuid);
    const std::string text = describe(kvm);
    EXPECT_NE(text.find("cpuid-hypervisor-vendor: leaf 0x40000000: KVMKVMKVM\n"), std::string::npos) << text;
    EXPECT_NE(text.find("dmi-sys-vendor: QEMU\n"), std::string::npos) << text;
    EXPECT_NE(text.find("acpi-vm-generation-device: QEMUVGID:00: acpi:QEMUVGID:VM_GEN_COUNTER:"), std::string::npos)
        << text;
    EXPECT_NE(std::string(kvm.generation_source).find("QEMUVGID:00"), std::string::npos) << kvm.generation_source;
    // A firmware string that is no one's: the bare machine's device list has no counter.
    script_processor(nullptr);
    const EnvironmentFacts bare = read_tree("bare-metal", "x86-64", scripted_cpuid);
    EXPECT_EQ(bare.evidence_count, 0U) << describe(bare);
    EXPECT_EQ(std::string(bare.generation_source).find("PNP0A08"), std::string::npos) << bare.generation_source;
}

// A hypervisor bit with a signature no one documents: a virtual machine, named by nothing.
TEST(LinuxEnvironment, UnknownSignatureIsAVirtualMachineWithoutAName)
{
    script_processor("SomeoneElse!");
    const EnvironmentFacts facts = read_tree("bare-metal", "x86-64", scripted_cpuid);
    EXPECT_EQ(facts.virtual_machine, Y);
    EXPECT_STREQ(facts.hypervisor, "");
    EXPECT_TRUE(has_source(facts, EnvironmentTopic::virtual_machine, "cpuid-hypervisor-vendor")) << describe(facts);
    // Hyper-V's signature with garbage in the second range keeps Hyper-V.
    script_processor("Microsoft Hv", "SomeoneElse!");
    EXPECT_STREQ(read_tree("bare-metal", "x86-64", scripted_cpuid).hypervisor, "microsoft");
}

// Nothing that cannot be read is evidence, and nothing fails: every read refused, then a tree
// whose files are FIFOs (which would block a reader that waits) and folders.
TEST(LinuxEnvironment, UnreadableFilesAreNoEvidence)
{
    linux_set_fault_hook([](const char*) { return EACCES; });
    const EnvironmentFacts refused = read_tree("docker", "x86-64", nullptr);
    linux_set_fault_hook(nullptr);
    EXPECT_EQ(refused.evidence_count, 0U) << describe(refused);
    EXPECT_EQ(refused.virtual_machine, N);
    EXPECT_EQ(refused.container, N);
    EXPECT_EQ(refused.own_network_namespace, U);
    EXPECT_EQ(refused.wsl, N);
    EXPECT_EQ(refused.emulated, N);
    expect_sound(refused);

    char scratch[] = "/tmp/tarnquist-environment-XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    const std::filesystem::path root(scratch);
    for (const char* folder : {"proc/1", "proc/sys/kernel", "proc/self", "run/systemd", "sys/class/dmi/id",
                               "sys/hypervisor"}) {
        std::filesystem::create_directories(root / folder);
    }
    for (const char* fifo : {"proc/1/cgroup", "proc/1/sched", "proc/1/environ", "proc/cpuinfo", "proc/self/mountinfo",
                             "proc/sys/kernel/osrelease", "sys/class/dmi/id/sys_vendor", "sys/hypervisor/type"}) {
        ASSERT_EQ(mkfifo((root / fifo).c_str(), 0600), 0) << fifo;
    }
    // Folders where files belong.
    std::filesystem::create_directories(root / "run/systemd/container");
    std::filesystem::create_directories(root / "sys/class/dmi/id/product_name");
    EnvironmentFacts facts;
    linux_environment_at(scratch, EnvironmentHints{nullptr, "x86-64"}, &facts);
    std::filesystem::remove_all(root);
    EXPECT_EQ(facts.evidence_count, 0U) << describe(facts);
    EXPECT_EQ(facts.virtual_machine, N);
    EXPECT_EQ(facts.container, N);
    EXPECT_EQ(facts.own_network_namespace, U);
    expect_sound(facts);
}

// A full list gives up an item of a topic that has another before the last item of any topic,
// so every topic that was affirmed keeps its evidence; a question is never made yes without
// its item kept.
TEST(EnvironmentRules, AFullListKeepsOneItemOfEveryTopic)
{
    EnvironmentFacts facts;
    environment_clear(&facts);
    for (std::size_t i = 0; i < MAX_EVIDENCE + 4; ++i) {
        EXPECT_TRUE(environment_affirm(&facts, EnvironmentTopic::virtual_machine, "filler", "many"));
    }
    EXPECT_EQ(facts.evidence_count, MAX_EVIDENCE);
    EXPECT_TRUE(environment_affirm(&facts, EnvironmentTopic::container, "dockerenv-file", "/.dockerenv exists"));
    EXPECT_TRUE(environment_affirm(&facts, EnvironmentTopic::wsl, "run-wsl", "/run/WSL exists"));
    EXPECT_TRUE(environment_note(&facts, EnvironmentTopic::cloud, "dmi-sys-vendor", "Amazon EC2"));
    environment_name(facts.cloud, "amazon");
    EXPECT_EQ(facts.evidence_count, MAX_EVIDENCE);
    EXPECT_EQ(facts.container, Y);
    EXPECT_EQ(facts.wsl, Y);
    for (const EnvironmentTopic topic : {EnvironmentTopic::virtual_machine, EnvironmentTopic::container,
                                         EnvironmentTopic::wsl, EnvironmentTopic::cloud}) {
        EXPECT_TRUE(environment_has_evidence(facts, topic)) << topic_name(topic);
    }
    // A second container item finds the topic shown and the list full: kept out, still yes.
    EXPECT_TRUE(environment_affirm(&facts, EnvironmentTopic::container, "init-cgroup", "0::/docker/abc"));
    EXPECT_FALSE(has_source(facts, EnvironmentTopic::container, "init-cgroup"));
    expect_sound(facts);

    // A topic new to a full list takes the place of the last item of a topic that has more.
    environment_clear(&facts);
    for (std::size_t i = 0; i < MAX_EVIDENCE; ++i) {
        const auto topic = static_cast<EnvironmentTopic>(i < 6 ? i : 1);  // one of each, then clouds
        environment_note(&facts, topic, "item", "kept");
    }
    ASSERT_EQ(facts.evidence_count, MAX_EVIDENCE);
    EXPECT_TRUE(environment_affirm(&facts, EnvironmentTopic::generation_counter, "counter", "kept"));
    EXPECT_EQ(facts.evidence[MAX_EVIDENCE - 1].topic, EnvironmentTopic::generation_counter);
    EXPECT_EQ(facts.generation_counter, Y);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(environment_has_evidence(facts, static_cast<EnvironmentTopic>(i))) << i;
    }
}

// Evidence text is kept printable and cut to its field, whatever the file held.
TEST(EnvironmentRules, EvidenceIsCutAndPrintable)
{
    EnvironmentFacts facts;
    environment_clear(&facts);
    const std::string long_text(EVIDENCE_TEXT_SIZE * 2, 'x');
    environment_note(&facts, EnvironmentTopic::cloud, "a-source-code-longer-than-its-field-allows", long_text.c_str());
    environment_note(&facts, EnvironmentTopic::cloud, "control", "tab\there\x01\xff");
    ASSERT_EQ(facts.evidence_count, 2U);
    EXPECT_EQ(std::strlen(facts.evidence[0].source), ENVIRONMENT_NAME_SIZE - 1);
    EXPECT_EQ(std::strlen(facts.evidence[0].shown), EVIDENCE_TEXT_SIZE - 1);
    EXPECT_STREQ(facts.evidence[1].shown, "tab?here??");
}

namespace {

// An SMBIOS structure: type, formatted area (header and fields as given), then its strings.
std::vector<std::uint8_t> structure(std::uint8_t type, std::vector<std::uint8_t> fields,
                                    const std::vector<std::string>& strings)
{
    std::vector<std::uint8_t> bytes{type, static_cast<std::uint8_t>(4 + fields.size()), 0x00, 0x01};
    bytes.insert(bytes.end(), fields.begin(), fields.end());
    for (const std::string& text : strings) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    if (strings.empty()) {
        bytes.push_back(0);
    }
    bytes.push_back(0);
    return bytes;
}

struct Parsed {
    FirmwareStrings strings{};
    char storage[FIRMWARE_FIELD_COUNT][FIRMWARE_STRING_SIZE]{};
    std::string value(FirmwareField field) const
    {
        return strings.value[field] != nullptr ? strings.value[field] : "(none)";
    }
};

void parse(const std::vector<std::uint8_t>& table, std::size_t length, Parsed* parsed)
{
    smbios_firmware_strings(table.data(), length, &parsed->strings, parsed->storage);
}

}  // namespace

// The raw table as Windows hands it: the first structure of each type counts, strings are
// found by number, and a table cut short or pointing past itself gives what came before.
TEST(EnvironmentRules, SmbiosStringsAreFoundByTypeAndNumber)
{
    std::vector<std::uint8_t> table;
    const auto add = [&table](const std::vector<std::uint8_t>& bytes) {
        table.insert(table.end(), bytes.begin(), bytes.end());
    };
    add(structure(0, {1, 2}, {"Xen", "4.11.amazon"}));                                  // vendor: string 1
    add(structure(1, {1, 2, 0, 3}, {"Amazon EC2", "m5.large", "ec2-serial"}));          // maker, product
    add(structure(1, {1, 1}, {"Second System"}));                                        // not the first
    add(structure(2, {5}, {"a", "b", "c", "d", "Board Maker"}));                         // string 5
    add(structure(4, {}, {}));                                                           // no strings
    add(structure(3, {1, 0x01, 0, 0, 2}, {"Amazon EC2", "Amazon EC2"}));                 // asset tag: 2
    add(structure(127, {}, {}));
    add(structure(1, {1, 1}, {"After The End"}));
    Parsed whole;
    parse(table, table.size(), &whole);
    EXPECT_EQ(whole.value(FIRMWARE_BIOS_VENDOR), "Xen");
    EXPECT_EQ(whole.value(FIRMWARE_SYSTEM_VENDOR), "Amazon EC2");
    EXPECT_EQ(whole.value(FIRMWARE_PRODUCT_NAME), "m5.large");
    EXPECT_EQ(whole.value(FIRMWARE_BOARD_VENDOR), "Board Maker");
    EXPECT_EQ(whole.value(FIRMWARE_CHASSIS_ASSET_TAG), "Amazon EC2");

    // Cut inside the type 2 structure's strings: types 0 and 1 only.
    const std::size_t cut = structure(0, {1, 2}, {"Xen", "4.11.amazon"}).size() +
                            structure(1, {1, 2, 0, 3}, {"Amazon EC2", "m5.large", "ec2-serial"}).size() +
                            structure(1, {1, 1}, {"Second System"}).size() + 8;
    Parsed cut_short;
    parse(table, cut, &cut_short);
    EXPECT_EQ(cut_short.value(FIRMWARE_SYSTEM_VENDOR), "Amazon EC2");
    EXPECT_EQ(cut_short.value(FIRMWARE_BOARD_VENDOR), "(none)");
    EXPECT_EQ(cut_short.value(FIRMWARE_CHASSIS_ASSET_TAG), "(none)");

    // A string number past the strings, a formatted length past the end, an empty table.
    Parsed bad;
    std::vector<std::uint8_t> past = structure(1, {7, 1}, {"Only"});
    past.push_back(1);
    past.push_back(200);
    parse(past, past.size(), &bad);
    EXPECT_EQ(bad.value(FIRMWARE_SYSTEM_VENDOR), "(none)");
    EXPECT_EQ(bad.value(FIRMWARE_PRODUCT_NAME), "Only");
    Parsed empty;
    parse(past, 0, &empty);
    EXPECT_EQ(empty.value(FIRMWARE_PRODUCT_NAME), "(none)");

    // The strings go through the same rules as Linux's files.
    EnvironmentFacts facts;
    environment_clear(&facts);
    for (unsigned field = 0; field < FIRMWARE_FIELD_COUNT; ++field) {
        whole.strings.source[field] = "smbios-test";
    }
    EXPECT_STREQ(environment_from_firmware(whole.strings, &facts), nullptr);
    EXPECT_STREQ(facts.hypervisor, "xen");  // the BIOS vendor "Xen" comes first and is decisive
    EXPECT_STREQ(facts.cloud, "amazon");
    EXPECT_EQ(facts.virtual_machine, Y);
}

// This machine, through the seam: whatever it is, the answers rest on their evidence.
TEST(LinuxEnvironment, ThisMachineAnswersSoundly)
{
    EnvironmentFacts facts;
    platform_environment(&facts);
    expect_sound(facts);
    std::printf("virtual machine %d (%s), cloud \"%s\", container %d (%s), own network namespace %d, wsl %d, "
                "emulated %d (%s), generation counter %d (%s)\n%s",
                static_cast<int>(facts.virtual_machine), facts.hypervisor, facts.cloud,
                static_cast<int>(facts.container), facts.container_kind,
                static_cast<int>(facts.own_network_namespace), static_cast<int>(facts.wsl),
                static_cast<int>(facts.emulated), facts.emulation, static_cast<int>(facts.generation_counter),
                facts.generation_source, describe(facts).c_str());
}
