// Reading a whole file as UTF-8 text.
#pragma once

#include <filesystem>
#include <string>

#include "result.hpp"

namespace korrin {

// The file's text, or the reason it cannot be had (the operating-system
// error, a folder, or bytes that are not UTF-8). `missing` is set when the
// file does not exist.
Result<std::string, std::string> read_utf8_file(const std::filesystem::path& path, bool* missing = nullptr);

// The path's text with bytes that are not UTF-8 replaced.
std::string lossy_path_text(const std::filesystem::path& path);

}  // namespace korrin
