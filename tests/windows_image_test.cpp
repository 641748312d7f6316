// The Windows files as users download them, read with mingw-w64's objdump from the files that
// `cmake --install` puts in the .zip (so every .exe and .dll that ships is covered, whatever
// target adds it): no import that Windows could take from the download folder, the hardening
// flags in the PE header, a version resource, a manifest for each program, and signing.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_run.h"
#include "other_trees.h"

namespace {

const char OBJDUMP[] = "x86_64-w64-mingw32-objdump";

// Runs a command with its standard error stream joined to its output.
Finished run_joined(const std::string& command)
{
    return run_command(command + " 2>&1");
}

bool have_command(const std::string& name)
{
    return run_joined("command -v " + name + " >/dev/null").status == 0;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string base_name(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

// The libraries that Windows maps from System32 whatever the program's folder holds (the file
// says which and why), shared with the packages suite's check of the 32-bit DLL.
std::set<std::string> known_dlls()
{
    std::set<std::string> names;
    std::istringstream lines(read_file(std::string(TARNQUIST_SOURCE_DIR) + "/tests/fixtures/windows/known-dlls.txt"));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != '#') {
            names.insert(line);
        }
    }
    return names;
}

// What objdump -p says about one image.
struct PeReport {
    std::string text;
    std::vector<std::string> imports;  // every "DLL Name:", lower case
    bool pe32_plus = false;
    std::uint32_t characteristics = 0;
    std::uint32_t dll_characteristics = 0;
    std::uint64_t image_base = 0;
    std::map<int, std::pair<std::uint64_t, std::uint64_t>> directories;  // entry: address, size
    std::map<int, std::vector<std::pair<std::uint64_t, std::uint64_t>>> resources;  // type: leaves
};

std::uint64_t hex_value(const std::string& text)
{
    return std::strtoull(text.c_str(), nullptr, 16);
}

PeReport read_pe_report(const std::string& path)
{
    PeReport report;
    const Finished dump = run_joined(std::string(OBJDUMP) + " -p '" + path + "'");
    EXPECT_EQ(dump.status, 0) << dump.out;
    report.text = dump.out;
    std::istringstream lines(dump.out);
    int resource_type = -1;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "DLL" && line.find("DLL Name: ") != std::string::npos) {
            report.imports.push_back(lower(line.substr(line.find("DLL Name: ") + 10)));
        } else if (first == "Magic") {
            std::string value;
            words >> value;
            report.pe32_plus = value == "020b";
        } else if (first == "Characteristics") {
            std::string value;
            words >> value;
            report.characteristics = static_cast<std::uint32_t>(hex_value(value));
        } else if (first == "DllCharacteristics") {
            std::string value;
            words >> value;
            report.dll_characteristics = static_cast<std::uint32_t>(hex_value(value));
        } else if (first == "ImageBase") {
            std::string value;
            words >> value;
            report.image_base = hex_value(value);
        } else if (first == "Entry" && line.find("Directory") != std::string::npos) {
            // "Entry 5 000000000001e000 000000c4 Base Relocation Directory [.reloc]"
            std::string number, address, size;
            words >> number >> address >> size;
            report.directories[static_cast<int>(hex_value(number))] = {hex_value(address), hex_value(size)};
        } else if (line.find("Entry: ID: 0x") != std::string::npos) {
            // The resource tree is indented by level: three spaces after the offset for a type.
            const std::size_t entry = line.find("Entry:");
            if (entry == first.size() + 3) {
                resource_type = static_cast<int>(hex_value(line.substr(line.find("0x") + 2)));
            }
        } else if (line.find("Leaf: Addr: 0x") != std::string::npos && resource_type >= 0) {
            const std::size_t address = line.find("Addr: 0x") + 8;
            const std::size_t size = line.find("Size: 0x") + 8;
            report.resources[resource_type].push_back({hex_value(line.substr(address)), hex_value(line.substr(size))});
        }
    }
    return report;
}

// The bytes of an image at an address relative to its base, through its section table.
std::string bytes_at(const std::string& path, const PeReport& report, std::uint64_t rva, std::uint64_t size)
{
    const Finished headers = run_joined(std::string(OBJDUMP) + " -h '" + path + "'");
    std::istringstream lines(headers.out);
    for (std::string line; std::getline(lines, line);) {
        // "  3 .rsrc  00000890  000000014001d000  000000014001d000  0001a200  2**2"
        std::istringstream words(line);
        std::string index, name, section_size, vma, lma, offset;
        if (!(words >> index >> name >> section_size >> vma >> lma >> offset) ||
            index.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::uint64_t start = hex_value(vma) - report.image_base;
        if (rva >= start && rva + size <= start + hex_value(section_size)) {
            return read_file(path).substr(hex_value(offset) + (rva - start), size);
        }
    }
    ADD_FAILURE() << "no section holds " << std::hex << rva;
    return "";
}

// A string value of a version resource: the UTF-16 key, its terminator, padding to a 32-bit
// boundary, then the UTF-16 value (ASCII here).
std::string version_string(const std::string& resource, const std::string& key)
{
    std::string wide;
    for (const char c : key) {
        wide += c;
        wide += '\0';
    }
    wide.append(2, '\0');
    std::size_t at = resource.find(wide);
    if (at == std::string::npos) {
        return "(no " + key + ")";
    }
    at += wide.size();
    while (at % 4 != 0) {
        ++at;
    }
    std::string value;
    for (; at + 1 < resource.size() && (resource[at] != '\0' || resource[at + 1] != '\0'); at += 2) {
        value += resource[at];
    }
    return value;
}

std::uint32_t word_at(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// The shipped files, installed as the .zip holds them, once for the suite.
class ShippedWindowsFiles : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The tree is installed as a whole, so its program stands for everything it ships.
        const TreeFile program = windows_file("tarnquist.exe");
        if (!program.missing.empty()) {
            skip_reason_ = program.missing;
            return;
        }
        if (!have_command(OBJDUMP)) {
            skip_reason_ = std::string(OBJDUMP) + " is missing: install the package mingw-w64";
            return;
        }
        char pattern[] = "/tmp/tarnquist-shipped.XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            skip_reason_ = "cannot make a temporary directory";
            return;
        }
        scratch_ = pattern;
        const Finished install = run_joined(std::string("'") + TARNQUIST_CMAKE_COMMAND + "' --install '" +
                                             windows_file("").path + "' --prefix '" + scratch_ + "/zip'");
        if (install.status != 0) {
            install_error_ = install.out;
            return;
        }
        const Finished found =
            run_joined("find '" + scratch_ + "/zip' -type f \\( -iname '*.exe' -o -iname '*.dll' \\) | sort");
        std::istringstream lines(found.out);
        for (std::string line; std::getline(lines, line);) {
            images_.push_back(line);
        }
    }

    static void TearDownTestSuite()
    {
        if (!scratch_.empty()) {
            run_joined("rm -rf '" + scratch_ + "'");
            scratch_.clear();
        }
        images_.clear();
    }

    void SetUp() override
    {
        if (!skip_reason_.empty()) {
            GTEST_SKIP() << skip_reason_;
        }
        ASSERT_EQ(install_error_, "") << "cmake --install failed";
        // The three programs ship, whatever else does: the lists below are not empty by mistake.
        std::set<std::string> names;
        for (const std::string& image : images_) {
            names.insert(base_name(image));
        }
        ASSERT_EQ(names.count("tarnquist.exe"), 1U);
        ASSERT_EQ(names.count("tarnquist-check.exe"), 1U);
        ASSERT_EQ(names.count("tarnquist-explain.exe"), 1U);
    }

    static bool is_program(const std::string& path) { return lower(path).ends_with(".exe"); }

    static std::string scratch_;
    static std::string skip_reason_;
    static std::string install_error_;
    static std::vector<std::string> images_;
};

std::string ShippedWindowsFiles::scratch_;
std::string ShippedWindowsFiles::skip_reason_;
std::string ShippedWindowsFiles::install_error_;
std::vector<std::string> ShippedWindowsFiles::images_;

TEST_F(ShippedWindowsFiles, ImportOnlyKnownDllsOrEachOther)
{
    // A DLL that is neither a KnownDLL nor shipped alongside would be looked for first in the
    // folder the user downloaded the program to. Delay-loaded imports are found the same way.
    std::set<std::string> shipped;
    for (const std::string& image : images_) {
        shipped.insert(lower(base_name(image)));
    }
    const std::set<std::string> known = known_dlls();
    // The list was read: the libraries every image imports are in it.
    ASSERT_EQ(known.count("kernel32.dll"), 1U);
    ASSERT_EQ(known.count("ws2_32.dll"), 1U);
    for (const std::string& image : images_) {
        SCOPED_TRACE(image);
        const PeReport report = read_pe_report(image);
        // Every image imports the kernel: the import list was read.
        EXPECT_NE(std::find(report.imports.begin(), report.imports.end(), "kernel32.dll"), report.imports.end())
            << report.text;
        for (const std::string& name : report.imports) {
            EXPECT_TRUE(known.count(name) != 0 || shipped.count(name) != 0)
                << name << " is not a KnownDLL: Windows would look for it beside the program";
        }
        ASSERT_EQ(report.directories.count(0xd), 1U) << report.text;
        EXPECT_EQ(report.directories.at(0xd).second, 0U) << "delay-loaded imports";
    }
}

TEST_F(ShippedWindowsFiles, RelocatableWithHighEntropyAslrAndDep)
{
    constexpr std::uint32_t RELOCS_STRIPPED = 0x0001;
    constexpr std::uint32_t HIGH_ENTROPY_VA = 0x0020;
    constexpr std::uint32_t DYNAMIC_BASE = 0x0040;
    constexpr std::uint32_t NX_COMPAT = 0x0100;
    constexpr int BASE_RELOCATION_DIRECTORY = 5;
    for (const std::string& image : images_) {
        SCOPED_TRACE(image);
        const PeReport report = read_pe_report(image);
        EXPECT_TRUE(report.pe32_plus) << "not a 64-bit image";
        EXPECT_EQ(report.dll_characteristics & HIGH_ENTROPY_VA, HIGH_ENTROPY_VA) << std::hex << report.dll_characteristics;
        EXPECT_EQ(report.dll_characteristics & DYNAMIC_BASE, DYNAMIC_BASE) << std::hex << report.dll_characteristics;
        EXPECT_EQ(report.dll_characteristics & NX_COMPAT, NX_COMPAT) << std::hex << report.dll_characteristics;
        EXPECT_EQ(report.characteristics & RELOCS_STRIPPED, 0U) << std::hex << report.characteristics;
        ASSERT_EQ(report.directories.count(BASE_RELOCATION_DIRECTORY), 1U) << report.text;
        EXPECT_GT(report.directories.at(BASE_RELOCATION_DIRECTORY).second, 0U) << "no base relocations";
    }
}

TEST_F(ShippedWindowsFiles, VersionResourceNamesTheFileTheProjectVersionAndTheLicence)
{
    constexpr int RT_VERSION = 16;
    constexpr std::uint32_t FIXED_INFO_SIGNATURE = 0xFEEF04BD;
    int major = 0, minor = 0, patch = 0;
    ASSERT_EQ(std::sscanf(TARNQUIST_PROJECT_VERSION, "%d.%d.%d", &major, &minor, &patch), 3);
    const std::uint32_t version_high = static_cast<std::uint32_t>(major << 16 | minor);
    const std::uint32_t version_low = static_cast<std::uint32_t>(patch << 16);
    for (const std::string& image : images_) {
        SCOPED_TRACE(image);
        const PeReport report = read_pe_report(image);
        ASSERT_EQ(report.resources.count(RT_VERSION), 1U) << "no version resource\n" << report.text;
        ASSERT_EQ(report.resources.at(RT_VERSION).size(), 1U);
        const auto [address, size] = report.resources.at(RT_VERSION).front();
        const std::string resource = bytes_at(image, report, address, size);

        std::string signature(4, '\0');
        for (int i = 0; i < 4; ++i) {
            signature[static_cast<std::size_t>(i)] = static_cast<char>(FIXED_INFO_SIGNATURE >> (8 * i));
        }
        const std::size_t fixed = resource.find(signature);
        ASSERT_NE(fixed, std::string::npos) << "no VS_FIXEDFILEINFO";
        EXPECT_EQ(word_at(resource, fixed + 8), version_high) << "file version";
        EXPECT_EQ(word_at(resource, fixed + 12), version_low) << "file version";
        EXPECT_EQ(word_at(resource, fixed + 16), version_high) << "product version";
        EXPECT_EQ(word_at(resource, fixed + 20), version_low) << "product version";

        const std::string dotted = std::string(TARNQUIST_PROJECT_VERSION);
        EXPECT_EQ(version_string(resource, "FileVersion"), dotted + ".0");
        EXPECT_EQ(version_string(resource, "ProductVersion"), dotted);
        EXPECT_EQ(version_string(resource, "ProductName"), "tarnquist");
        EXPECT_EQ(version_string(resource, "OriginalFilename"), base_name(image));
        EXPECT_GE(version_string(resource, "FileDescription").size(), 10U) << version_string(resource, "FileDescription");
        EXPECT_FALSE(version_string(resource, "CompanyName").starts_with("(no ")) << "no CompanyName";
        // Explorer's Details tab shows the copyright: the year, the authors and the licence, as
        // LICENSE says.
        const std::string copyright = version_string(resource, "LegalCopyright");
        EXPECT_TRUE(copyright.starts_with("Copyright (c) " TARNQUIST_PROJECT_COPYRIGHT_HOLDER)) << copyright;
        EXPECT_TRUE(copyright.ends_with(" " TARNQUIST_PROJECT_LICENSE " licence")) << copyright;
    }
}

TEST_F(ShippedWindowsFiles, ProgramsCarryAnAsInvokerManifestForWindows7To11)
{
    constexpr int RT_MANIFEST = 24;
    // The published supportedOS identifiers.
    const char* const SYSTEMS[] = {
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
    };
    int programs = 0;
    for (const std::string& image : images_) {
        if (!is_program(image)) {
            continue;
        }
        ++programs;
        SCOPED_TRACE(image);
        const PeReport report = read_pe_report(image);
        ASSERT_EQ(report.resources.count(RT_MANIFEST), 1U) << "no manifest\n" << report.text;
        const auto [address, size] = report.resources.at(RT_MANIFEST).front();
        const std::string manifest = bytes_at(image, report, address, size);
        EXPECT_TRUE(manifest.starts_with("<?xml")) << manifest;
        EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"), std::string::npos)
            << manifest;
        EXPECT_EQ(manifest.find("requireAdministrator"), std::string::npos);
        EXPECT_EQ(manifest.find("highestAvailable"), std::string::npos);
        for (const char* system : SYSTEMS) {
            EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + system + "\"/>"), std::string::npos) << system;
        }
    }
    EXPECT_GE(programs, 2);
}

// ---- Signing ----

class Signing : public ShippedWindowsFiles {
protected:
    void SetUp() override
    {
        ShippedWindowsFiles::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        for (const char* tool : {"openssl", "osslsigncode"}) {
            if (!have_command(tool)) {
                if (std::getenv("CI") != nullptr) {
                    FAIL() << tool << " is missing; the test command installs it (apt-get install " << tool << ")";
                }
                GTEST_SKIP() << tool << " is missing: apt-get install " << tool;
            }
        }
        keys_ = scratch_ + "/keys";
        // A throwaway certificate, made for this run and removed with the scratch folder.
        const Finished made = run_joined(
            "mkdir -p '" + keys_ + "' && cd '" + keys_ +
            "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2"
            " -subj '/CN=tarnquist test signer' -addext extendedKeyUsage=codeSigning"
            " && openssl pkcs12 -export -inkey key.pem -in cert.pem -out signer.p12 -passout pass:" +
            PASSWORD);
        ASSERT_EQ(made.status, 0) << made.out;
    }

    // Runs the signing script on a copy of a shipped file with the environment given; returns
    // its result, and the copy's path in *copy.
    Finished sign_copy(const std::string& image, const std::string& environment, std::string* copy)
    {
        *copy = scratch_ + "/signed-" + base_name(image);
        run_joined("cp '" + image + "' '" + *copy + "'");
        return run_joined("env -u TARNQUIST_SIGN_PKCS12 -u TARNQUIST_SIGN_PASSWORD -u TARNQUIST_SIGN_TIMESTAMP " +
                           environment + " '" + TARNQUIST_SOURCE_DIR + "/scripts/sign-windows.sh' '" + *copy + "'");
    }

    Finished verify(const std::string& path)
    {
        return run_joined("osslsigncode verify -CAfile '" + keys_ + "/cert.pem' -in '" + path + "'");
    }

    std::string key_environment(const std::string& password) const
    {
        return "TARNQUIST_SIGN_PKCS12='" + keys_ + "/signer.p12' TARNQUIST_SIGN_PASSWORD='" + password + "'";
    }

    static constexpr const char* PASSWORD = "throwaway-pass-7";
    std::string keys_;
};

TEST_F(Signing, EveryShippedFileSignsAndVerifies)
{
    for (const std::string& image : images_) {
        SCOPED_TRACE(image);
        EXPECT_NE(verify(image).status, 0) << "an unsigned file passed verification: the check proves nothing";
        std::string copy;
        const Finished signing = sign_copy(image, key_environment(PASSWORD), &copy);
        ASSERT_EQ(signing.status, 0) << signing.out;
        const Finished verified = verify(copy);
        EXPECT_EQ(verified.status, 0) << verified.out;
        EXPECT_NE(verified.out.find("Signature verification: ok"), std::string::npos) << verified.out;
        EXPECT_NE(verified.out.find("CN=tarnquist test signer"), std::string::npos) << verified.out;
        // The password went through a file, never onto a command line.
        EXPECT_EQ(signing.out.find(PASSWORD), std::string::npos) << signing.out;
    }
}

TEST_F(Signing, WithoutAKeyOrWithAFailureTheFileStaysAsItWas)
{
    const std::string image = images_.front();
    const std::string original = read_file(image);
    struct Attempt {
        const char* title;
        std::string environment;
        bool succeeds;  // the script's own verdict: skipping is no failure
    };
    const Attempt attempts[] = {
        {"no key", "", true},
        {"empty key variable", "TARNQUIST_SIGN_PKCS12=", true},
        {"wrong password", key_environment("not the password"), false},
        {"key file missing", "TARNQUIST_SIGN_PKCS12='" + keys_ + "/missing.p12'", false},
        // A time-stamp server that does not answer: the signature must not go out without the
        // time stamp that was asked for.
        {"time-stamp server unreachable", key_environment(PASSWORD) + " TARNQUIST_SIGN_TIMESTAMP=http://127.0.0.1:9/",
         false},
    };
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.title);
        std::string copy;
        const Finished signing = sign_copy(image, attempt.environment, &copy);
        EXPECT_EQ(signing.status == 0, attempt.succeeds) << signing.out;
        EXPECT_TRUE(read_file(copy) == original) << "the file was changed";
    }
}

}  // namespace
