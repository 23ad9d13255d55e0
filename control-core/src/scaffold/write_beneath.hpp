#pragma once
// Replacing a file below a plan root without following any link on the way:
// every folder is opened relative to the one above it with O_NOFOLLOW, so a
// link planted after the path checks cannot send the write elsewhere.

#include <filesystem>
#include <string_view>

#include "scaffold/scaffold_error.hpp"

namespace hy::control::scaffold {

// `relative` is a plain relative path (no "..", not absolute). The file is
// written to a temporary beside it, synced, renamed over it, and the folder
// synced.
ScaffoldStatus write_atomic_beneath(const std::filesystem::path& root, const std::filesystem::path& relative,
                                    std::string_view bytes);

}  // namespace hy::control::scaffold
