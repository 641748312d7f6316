// Runs a fuzz target over saved inputs, for builds without libFuzzer: each argument is a file
// or a folder of files (taken in name order). Exits 0 when every input ran, 1 when an argument
// cannot be read; a failing input stops the process as it would stop the fuzzer.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"

// Targets define this only when they need a set-up.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool read_input(const std::string& path, std::vector<std::uint8_t>* bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    bytes->clear();
    std::uint8_t chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
    std::fclose(file);
    return true;
}

bool collect(const std::string& path, std::vector<std::string>* inputs)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        inputs->push_back(path);
        return true;
    }
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) {
        return false;
    }
    std::vector<std::string> names;
    for (const dirent* entry = readdir(folder); entry != nullptr; entry = readdir(folder)) {
        if (entry->d_name[0] != '.') {
            names.emplace_back(entry->d_name);
        }
    }
    closedir(folder);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        inputs->push_back(path + "/" + name);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        if (!collect(argv[i], &inputs)) {
            std::printf("cannot read %s\n", argv[i]);
            return 1;
        }
    }
    // Told before the set-up, which may take the standard streams away.
    std::printf("replaying %zu inputs\n", inputs.size());
    std::fflush(stdout);
    if (LLVMFuzzerInitialize != nullptr) {
        LLVMFuzzerInitialize(&argc, &argv);
    }
    std::vector<std::uint8_t> bytes;
    for (const std::string& input : inputs) {
        if (!read_input(input, &bytes)) {
            std::fprintf(stderr, "cannot read %s\n", input.c_str());
            return 1;
        }
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    return inputs.empty() ? 1 : 0;
}
