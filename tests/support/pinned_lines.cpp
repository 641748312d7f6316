#include "pinned_lines.h"

#include <fstream>
#include <sstream>

std::vector<std::string> pinned_identifiers()
{
    // The vectors folder sits beside the golden tests' source.
    std::ifstream source(TARNQUIST_VECTORS_DIR "/../whole_program_test.cpp");
    std::stringstream text;
    text << source.rdbuf();
    const std::string content = text.str();
    const std::string marker = "\"ComputerID: ";
    std::vector<std::string> identifiers;
    for (std::size_t at = content.find(marker); at != std::string::npos; at = content.find(marker, at + 1)) {
        const std::size_t start = at + marker.size();
        const std::size_t end = content.find("\\n\"", start);
        const std::string identifier = content.substr(start, end - start);
        // Lines built in code, such as a random group's prefix, are no pinned identifiers.
        if (end != std::string::npos && identifier.find_first_of("\"\n") == std::string::npos &&
            identifier != "Cannot get ComputerID") {
            identifiers.push_back(identifier);
        }
    }
    return identifiers;
}
