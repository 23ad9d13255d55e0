#pragma once

#include <filesystem>
#include <optional>

namespace meterra::cli {

// HOME, else USERPROFILE, else HOMEDRIVE followed by HOMEPATH; each must be
// set and not empty. Values are taken as raw bytes.
std::optional<std::filesystem::path> home_dir();

}  // namespace meterra::cli
