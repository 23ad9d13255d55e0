// Files that hold a pane's screen text. Scrollback may hold secrets typed in
// the pane, so every dump is readable by its owner alone, and a dump without
// a chosen path lands in a file no other user can have prepared.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace korrin::tab {

// "<temporary folder>/<fresh uuid>.dump", for the scrollback editor.
std::filesystem::path new_scrollback_dump_path();

// Writes `contents` to `path` (created with mode 0600, truncated) or,
// without a path, to a fresh 0600 file in the temporary folder that must not
// exist yet. Gives the path written.
Result<std::filesystem::path> write_dump_file(std::string_view contents,
                                              const std::optional<std::filesystem::path>& path);

}  // namespace korrin::tab
