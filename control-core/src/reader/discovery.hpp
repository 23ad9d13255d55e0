#pragma once
// Finding the loose run sources below the product home, with a process-wide
// cache of folder listings that is reused while a folder is unchanged.

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/run_status.hpp"
#include "reader/run_list.hpp"
#include "text/rfc3339.hpp"

namespace hy::control::reader {

namespace fs = std::filesystem;

// Every regular file below `root` whose name passes `filter`; symbolic links
// below the root are never followed.
std::vector<fs::path> rglob(const fs::path& root, const std::function<bool(std::string_view)>& filter);

bool iter_meta_files(std::string_view name);
bool iter_lock_files(std::string_view name);
bool iter_marbles_state_files(std::string_view name);

// Whether a discovered file may be read: a regular file below the home
// reached through real folders only.
bool regular_raw_path(const fs::path& home, const fs::path& path, std::unordered_map<std::string, bool>& dir_memo);

std::optional<text::Instant> newest_modified(std::initializer_list<fs::path> paths);

// The merge's accumulator for raw statuses.
struct RawSources {
    std::unordered_set<std::string> archived_run_ids;
    std::unordered_map<std::string, text::Instant> newest_source_at;

    void absorb(RunList& runs, model::RunStatus status, const fs::path& source);
};

}  // namespace hy::control::reader
