#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace meterra::adapter {

// A path's components as texts: doubled and trailing separators and "."
// after the first component do not count; nothing is resolved on disk.
std::vector<std::string> path_components(const std::filesystem::path& path);

// Paths compared, ordered and hashed component by component, each as bytes.
bool path_less(const std::filesystem::path& a, const std::filesystem::path& b);
bool path_equal(const std::filesystem::path& a, const std::filesystem::path& b);
struct PathHash {
  std::size_t operator()(const std::filesystem::path& p) const;
};
struct PathEqual {
  bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const { return path_equal(a, b); }
};

// Whether the path names a folder (links followed); errors count as no.
bool is_folder(const std::filesystem::path& path);

// A file's modification time (links followed) in milliseconds since the
// epoch; nullopt when it cannot be read, lies before 1970 or does not fit.
std::optional<std::int64_t> file_modified_ms(const std::filesystem::path& path);

// The pieces of a comma-separated setting, each trimmed of white space at
// both ends, empty pieces dropped.
std::vector<std::string> split_trimmed_list(std::string_view text);

}  // namespace meterra::adapter
