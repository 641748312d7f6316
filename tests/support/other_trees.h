#pragma once
// Files of the other presets' build trees. This tree's tests never guess where those trees lie:
// the test runner names their folders in the environment, TARNQUIST_RELEASE_DIR for the release
// preset's and TARNQUIST_WINDOWS_DIR for the windows preset's. A test that needs such a file
// skips, with the reason, where it is not there.

#include <string>

struct TreeFile {
    std::string path;     // empty where the folder is not named
    std::string missing;  // why the file cannot be used, in words; empty where it can
};

// A file of the release tree: "tarnquist", the shipping program (-O3, static, link-time
// optimised), or "tarnquist-o2", the same program at -O2.
TreeFile release_file(const std::string& name);

// A file of the windows tree, by its path inside the folder ("tarnquist.exe",
// "examples/computer_id.exe"); "" for the folder itself.
TreeFile windows_file(const std::string& name);
