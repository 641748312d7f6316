// The report over the recorded machines' trees: each /sys tree beside the environment tree of the
// kind of machine it came from, both modes computed as the library computes them, and what the
// report then says of the disk, the environment and how far each identifier can be trusted. The
// reports themselves must validate against the published schema.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "linux_adapters.h"
#include "linux_environment.h"
#include "report/report.h"
#include "report_schema.h"
#include "root_device.h"
#include "sysfs_fixture.h"

namespace {

std::string environment_root(const char* name)
{
    return std::string(TARNQUIST_FIXTURES_DIR) + "/environment/" + name;
}

struct Expected {
    const char* verdict;
    std::vector<std::string> reasons;
};

struct RecordedMachine {
    const char* tree;           // under fixtures/sysfs
    const char* root;           // the device numbers of "/"; null: it rests on none
    const char* environment;    // under fixtures/environment; the architecture it was recorded on
    const char* architecture;
    std::map<std::string, std::vector<std::uint8_t>> permanent;
    const char* disk;           // disk 0's name; null: none opened
    const char* disk_reason;
    const char* bus;
    int removable;
    Expected host;
    Expected adapter;
    Answer virtual_machine;
    Answer container;
    // The interfaces the report names as no adapters, in name order; NOT_LISTED when they could
    // not be listed.
    std::vector<std::string> others;
};

const std::vector<std::string> NOT_LISTED = {"(not listed)"};

std::vector<std::string> other_interfaces(const ReportInputs& inputs)
{
    if (!inputs.interfaces_listed) {
        return NOT_LISTED;
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < inputs.interface_count; ++i) {
        bool adapter = false;
        for (std::size_t j = 0; j < inputs.adapter.record.adapter_count; ++j) {
            adapter = adapter || std::string(inputs.adapter.record.adapters[j].name) == inputs.interfaces[i].name;
        }
        if (!adapter) {
            names.push_back(inputs.interfaces[i].name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> reasons_of(const Quality& quality)
{
    return std::vector<std::string>(quality.reasons, quality.reasons + quality.reason_count);
}

std::string answer_name(Answer answer)
{
    return answer == Answer::yes ? "yes" : answer == Answer::no ? "no" : "unknown";
}

class RecordedReports : public SysfsTest {
protected:
    void TearDown() override
    {
        linux_set_permanent_address_reader(nullptr);
        SysfsTest::TearDown();
    }
};

TEST_F(RecordedReports, EachMachineIsToldForWhatItIs)
{
    const RecordedMachine machines[] = {
        // A virtual machine on KVM: a virtio adapter and the virtio disk, first by order. QEMU's
        // addresses (52:54:00:...) are locally administered, so both identifiers rest on an
        // address that software chose; the environment says it is a VM, and which.
        {"vm", nullptr, "kvm", "x86-64", {{"eth0", {0x52, 0x54, 0x00, 0x12, 0x34, 0x56}}}, "vda", "first-in-order",
         "virtio", 0, {"weak", {"locally-administered-address"}},
         {"weak", {"locally-administered-address", "filtered-locally-administered-address"}}, Answer::yes, Answer::no,
         {"lo"}},
        // A desktop whose wired port reports its address as permanent; disk 0 is the SATA disk on
        // the earliest port.
        {"desktop", nullptr, "bare-metal", "x86-64", {{"enp3s0", {0x30, 0x9c, 0x23, 0x0a, 0xbc, 0xde}}}, "sdb",
         "first-in-order", "sata", 0, {"stable", {}}, {"stable", {}}, Answer::no, Answer::no,
         {"br0", "lo", "tun0"}},
        // The same desktop whose driver reports no permanent address: the current one is used,
        // which software may change.
        {"desktop", nullptr, "bare-metal", "x86-64", {}, "sdb", "first-in-order", "sata", 0,
         {"weak", {"current-address-only"}}, {"weak", {"current-address-only"}}, Answer::no, Answer::no,
         {"br0", "lo", "tun0"}},
        // A laptop whose "/" is on the USB card reader's fixed unit: disk 0 is that USB disk,
        // which gives no serial number, so host mode fails and says why; adapter mode has the
        // laptop's own adapters (the wired port's and the Wi-Fi card's permanent addresses,
        // beside the USB tether's locally administered one).
        {"laptop", "8:1", "bare-metal", "x86-64",
         {{"enp0s31f6", {0x8c, 0x16, 0x45, 0x5a, 0x0e, 0x21}}, {"wlp2s0", {0xa4, 0x34, 0xd9, 0x5e, 0x0c, 0x77}}},
         "sda", "holds-root", "usb", 0, {"unavailable", {"source-failed"}}, {"stable", {}}, Answer::no, Answer::no,
         {"docker0", "lo", "veth3c1e2a9"}},
        // The same laptop booted from the card in the reader's slot: removable media are never
        // disk 0, so the internal NVMe disk is, first by order, and the identifier is the one
        // the laptop has when booted from it.
        {"laptop", "8:17", "bare-metal", "x86-64",
         {{"enp0s31f6", {0x8c, 0x16, 0x45, 0x5a, 0x0e, 0x21}}, {"wlp2s0", {0xa4, 0x34, 0xd9, 0x5e, 0x0c, 0x77}}},
         "nvme0n1", "first-in-order", "nvme", 0, {"stable", {}}, {"stable", {}}, Answer::no, Answer::no,
         {"docker0", "lo", "veth3c1e2a9"}},
        // An ARM cloud VM (the device tree's hypervisor node) with one virtio adapter and disk.
        {"arm-cloud-vm", nullptr, "arm-kvm", "aarch64", {{"enp0s1", {0x52, 0x54, 0x00, 0xab, 0xcd, 0xef}}}, "vda",
         "first-in-order", "virtio", 0, {"weak", {"locally-administered-address"}},
         {"weak", {"locally-administered-address", "filtered-locally-administered-address"}}, Answer::yes, Answer::no,
         {"lo"}},
        // A Docker container on a QEMU virtual machine: no interface with a device (bridge,
        // veth, bond, tap) and no disk under "/". Host mode fails on the disk; adapter mode,
        // with no adapter to choose, falls back to the disk and fails as well.
        {"container", nullptr, "docker", "x86-64", {}, nullptr, "", "", 0, {"unavailable", {"source-failed"}},
         {"unavailable", {"source-failed"}}, Answer::yes, Answer::yes,
         {"bond0", "bond0.100", "docker0", "eth0", "ifb0", "lo", "tap0", "veth9a8b7c6"}},
        // A VM whose disk gives no serial number and which shows no adapter.
        {"noserial", nullptr, "kvm", "x86-64", {}, "vda", "first-in-order", "virtio", 0,
         {"unavailable", {"source-failed"}}, {"unavailable", {"source-failed"}}, Answer::yes, Answer::no,
         NOT_LISTED},
    };

    ReportFiles reports;
    for (const RecordedMachine& machine : machines) {
        const std::string where = std::string(machine.tree) + " in " + machine.environment;
        SCOPED_TRACE(where);
        use_fixture(machine.tree);
        linux_set_root_device(machine.root);
        permanent_addresses = machine.permanent;
        linux_set_permanent_address_reader(scripted_permanent);

        auto* inputs = new ReportInputs{};
        gather_report(inputs);
        // The environment of the tree's kind of machine, in place of this machine's.
        inputs->environment = EnvironmentFacts{};
        linux_environment_at(environment_root(machine.environment).c_str(), EnvironmentHints{nullptr, machine.architecture},
                             &inputs->environment);

        const DiskRecord& disk = inputs->host.record.disk;
        if (machine.disk == nullptr) {
            EXPECT_FALSE(disk.opened);
        } else {
            EXPECT_TRUE(disk.opened);
            EXPECT_STREQ(disk.name, machine.disk);
            EXPECT_STREQ(disk.description.reason, machine.disk_reason);
            EXPECT_STREQ(disk.description.bus, machine.bus);
            EXPECT_EQ(disk.description.removable, machine.removable);
        }
        const Quality host = assess_quality(inputs->host, *inputs);
        const Quality adapter = assess_quality(inputs->adapter, *inputs);
        EXPECT_STREQ(host.verdict, machine.host.verdict);
        EXPECT_EQ(reasons_of(host), machine.host.reasons);
        EXPECT_STREQ(adapter.verdict, machine.adapter.verdict);
        EXPECT_EQ(reasons_of(adapter), machine.adapter.reasons);
        EXPECT_EQ(answer_name(inputs->environment.virtual_machine), answer_name(machine.virtual_machine));
        EXPECT_EQ(answer_name(inputs->environment.container), answer_name(machine.container));
        EXPECT_EQ(other_interfaces(*inputs), machine.others);
        // A statement without its evidence is a guess.
        if (inputs->environment.virtual_machine == Answer::yes || inputs->environment.container == Answer::yes) {
            EXPECT_GT(inputs->environment.evidence_count, 0u);
        }

        std::vector<char> json(256 * 1024);
        const std::size_t needed = write_report(*inputs, 0, json.data(), json.size());
        delete inputs;
        ASSERT_LE(needed, json.size());
        ASSERT_TRUE(reports.add(machine.tree, json.data()));
    }
    const SchemaCheck checked = reports.check();
    if (checked == SchemaCheck::unavailable) {
        GTEST_SKIP() << "python3-jsonschema is not installed";
    }
    EXPECT_EQ(checked, SchemaCheck::valid) << "a report fails the schema (see above)";
}

}  // namespace
