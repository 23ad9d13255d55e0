#include "fs_util.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "text_util.hpp"

namespace korrin {

Result<std::string, std::string> read_utf8_file(const std::filesystem::path& path, bool* missing) {
    std::error_code ec;
    if (missing != nullptr) *missing = false;
    if (std::filesystem::is_directory(path, ec)) return Err(std::string("Is a directory (os error 21)"));
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        int err = errno;
        if (missing != nullptr) *missing = err == ENOENT;
        return Err(std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")");
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    if (!is_valid_utf8(text)) return Err(std::string("stream did not contain valid UTF-8"));
    return text;
}

std::string lossy_path_text(const std::filesystem::path& path) {
    std::string out;
    for (char32_t c : utf8_decode(path.native())) out += utf8_encode(c);
    return out;
}

}  // namespace korrin
