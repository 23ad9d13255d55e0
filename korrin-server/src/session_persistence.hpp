// Durable writes of a session's state into its cache folder: the metadata,
// the content-addressed pane files and the layout snapshot, ordered by
// persistence generations so that an older snapshot never overwrites a newer
// one, and the sessions rail positions shared by every server of the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "data/session_info.hpp"
#include "result.hpp"

namespace korrin::background_jobs {

namespace fs = std::filesystem;

// A failure of the persistence layer: one text, shown as is.
using PersistResult = Result<void, std::string>;

// Reserves the next generation (process-wide counter, starts at 1) and
// records it as the session's newest.
Result<std::uint64_t, std::string> reserve_session_state_generation(std::string_view session_name);

// Writes metadata, then every pane file, then the layout, each durably.
// Returns false, touching nothing, when a newer generation was reserved for
// the session. An empty layout text writes only the metadata.
Result<bool, std::string> write_session_state_to_disk(
    std::uint64_t generation, const std::string& session_name, SessionInfo info,
    const std::pair<std::string, std::map<std::string, std::string>>& layout, bool keep_rail_order,
    const fs::path& cache_dir);
Result<bool, std::string> write_session_state_to_disk(
    std::uint64_t generation, const std::string& session_name, SessionInfo info,
    const std::pair<std::string, std::map<std::string, std::string>>& layout, bool keep_rail_order);

// Publishes `bytes` at `path` through a temporary file and a rename (or, when
// immutable, a link that never replaces), with the file and its folder
// flushed. Unchanged content is only flushed.
PersistResult write_cache_file_durably(const fs::path& path, std::string_view bytes, bool immutable);

// A new rail position for the session folder, above every position handed
// out so far by any server sharing the session-info folder.
Result<std::uint64_t, std::string> reserve_rail_order(const fs::path& session_folder);

// The high-water file's number: surrounding white space allowed, digits
// with at most one leading '+'; anything else counts as 0.
std::uint64_t parse_high_water(std::string_view text);

}  // namespace korrin::background_jobs
