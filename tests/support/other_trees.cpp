/*
 * Finds files of the release and Windows build trees from a folder named in an environment
 * variable. It returns either the path or, in words, why the file cannot be used.
 */
#include "other_trees.h"

#include <unistd.h>

#include <cstdlib>

namespace {

TreeFile tree_file(const char* variable, const char* tree, const char* how_to_build, const std::string& name)
{
    const char* const folder = std::getenv(variable);
    // An unset variable and an empty one both count as not named, and both leave the path empty.
    if (folder == nullptr || *folder == '\0') {
        return {"", std::string(variable) + " is not set: `make test` builds the " + tree + " tree and sets it"};
    }
    // An empty name stands for the folder itself.
    const std::string path = name.empty() ? std::string(folder) : std::string(folder) + "/" + name;
    if (access(path.c_str(), R_OK) != 0) {
        return {path, path + " is missing (" + variable + "=" + folder + "): " + how_to_build};
    }
    return {path, ""};
}

}  // namespace

TreeFile release_file(const std::string& name)
{
    return tree_file("TARNQUIST_RELEASE_DIR", "release",
                     "cmake --preset release && cmake --build --preset release builds it", name);
}

TreeFile windows_file(const std::string& name)
{
    return tree_file("TARNQUIST_WINDOWS_DIR", "Windows",
                     "make windows builds it (with the package mingw-w64 installed)", name);
}
