#pragma once
// Files that another process reads are replaced whole or not at all, and
// survive a power cut once the call returns.

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "platform/error.hpp"

namespace hy::platform {

struct DurableWriteOptions {
    // Mode of a newly created file. An existing target keeps its own mode
    // unless `keep_existing_mode` is false.
    mode_t mode = 0644;
    bool keep_existing_mode = true;
};

// Writes `bytes` to a temporary file in the target's folder, flushes and
// syncs it, renames it over `target` and syncs the folder. On failure the
// target is untouched and the temporary file is removed.
Status write_file_durably(const std::filesystem::path& target, std::string_view bytes,
                          const DurableWriteOptions& options = {});

// Appends `line` plus a newline to `target` (created with `mode` when
// missing) in one write, then syncs the file, and the folder when the file
// was created. A line containing a newline is refused: readers split on
// newlines and a log must only ever grow by whole records.
Status append_line_durably(const std::filesystem::path& target, std::string_view line,
                           mode_t mode = 0644);

// Makes a rename, creation or removal inside `folder` durable.
Status sync_folder(const std::filesystem::path& folder);

}  // namespace hy::platform
