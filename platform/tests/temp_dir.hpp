#pragma once
#include <filesystem>
#include <string>

#include "platform/temp_folder.hpp"

// A temporary folder for one test; creation failing ends the test run.
class TempDir {
public:
    TempDir();
    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path operator/(const std::string& name) const { return folder_ / name; }

private:
    hy::platform::TempFolder folder_;
};

std::string read_file(const std::filesystem::path& p);
void write_plain(const std::filesystem::path& p, const std::string& bytes);
