#include "temp_dir.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {
hy::platform::TempFolder make_folder() {
    auto folder = hy::platform::TempFolder::create("hy-platform");
    if (!folder) throw std::runtime_error(folder.error().describe());
    return std::move(folder).value();
}
}  // namespace

TempDir::TempDir() : folder_(make_folder()) {}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_plain(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}
