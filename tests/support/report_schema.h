#pragma once
// Validates report files against the published schema with tests/tools/validate_report.py
// (Debian's python3-jsonschema).

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

enum class SchemaCheck { valid, invalid, unavailable };

// The validator prints what fails to the standard error stream.
inline SchemaCheck check_reports_against_schema(const std::vector<std::string>& files)
{
    std::string command = "/usr/bin/python3 '" + std::string(TARNQUIST_SOURCE_DIR) + "/tests/tools/validate_report.py' '" +
                          std::string(TARNQUIST_SOURCE_DIR) + "/docs/schema/tarnquist-report-1.schema.json'";
    for (const std::string& file : files) {
        command += " '" + file + "'";
    }
    const int status = std::system(command.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        return SchemaCheck::unavailable;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? SchemaCheck::valid : SchemaCheck::invalid;
}

// Reports written to files of a scratch folder, then checked together (one python start).
class ReportFiles {
public:
    ReportFiles() : folder_("/tmp/tarnquist-reports-" + std::to_string(getpid())) { std::filesystem::create_directories(folder_); }
    ~ReportFiles() { std::filesystem::remove_all(folder_); }
    ReportFiles(const ReportFiles&) = delete;
    ReportFiles& operator=(const ReportFiles&) = delete;

    // False when the file could not be written.
    bool add(const std::string& name, const std::string& report)
    {
        const std::string file = folder_ + "/" + std::to_string(files_.size()) + "-" + name + ".json";
        FILE* out = std::fopen(file.c_str(), "w");
        if (out == nullptr) {
            return false;
        }
        const bool written = std::fputs(report.c_str(), out) >= 0;
        files_.push_back(file);
        return std::fclose(out) == 0 && written;
    }
    SchemaCheck check() const { return check_reports_against_schema(files_); }

private:
    std::string folder_;
    std::vector<std::string> files_;
};
