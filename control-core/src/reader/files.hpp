#pragma once
// Small file helpers of the control-plane reader. Reads are silent: a file
// that cannot be used gives nothing.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "json/node.hpp"
#include "text/rfc3339.hpp"

namespace hy::control::reader {

namespace fs = std::filesystem;

// The whole file, when it can be read; with `limit`, at most its first
// `limit` bytes (for readers that need only the front of a file).
inline constexpr std::size_t WHOLE_FILE = static_cast<std::size_t>(-1);
std::optional<std::string> read_file(const fs::path& path, std::size_t limit = WHOLE_FILE);

// As read_file, but a final symbolic link is refused (ELOOP).
std::optional<std::string> read_file_no_follow(const fs::path& path, std::size_t limit = WHOLE_FILE);

// As read_file, but only when the file, symbolic links resolved, still lies
// inside `root`: a link planted in the control-plane folder never leads the
// reader elsewhere.
std::optional<std::string> read_file_within(const fs::path& root, const fs::path& path,
                                            std::size_t limit = WHOLE_FILE);

// One JSON value (white space around it allowed) as a generic value: keys
// sorted, a repeated key keeping its last value.
std::optional<json::Node> read_json(const fs::path& path);
std::optional<json::Node> read_json_within(const fs::path& root, const fs::path& path);

// Modification time following symbolic links.
std::optional<text::Instant> modified_time(const fs::path& path);
// Without following a final symbolic link.
std::optional<text::Instant> modified_time_no_follow(const fs::path& path);

// The entry names of a folder ("." and ".." left out), in listing order;
// nothing when it cannot be listed.
std::optional<std::vector<std::string>> list_names(const fs::path& dir);

// The type of a listed entry as a DT_* value: the listing's own when it
// gives one, else looked up without following a link (some file systems
// answer DT_UNKNOWN for everything).
unsigned char listed_entry_type(int dir_fd, const char* name, unsigned char d_type);

bool is_regular_path(const fs::path& path);  // links followed
bool is_folder_path(const fs::path& path);     // links followed

// Whether `path` starts with `base`, whole components compared.
bool starts_with_path(const fs::path& path, const fs::path& base);

// A path's text with bytes that are not UTF-8 replaced by U+FFFD.
std::string lossy_path_text(const fs::path& path);

// A run id that may be used as one path component: not empty, no "/", no
// NUL, not "." or "..".
bool is_path_component(std::string_view id);

}  // namespace hy::control::reader
