#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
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

}  // namespace meterra::adapter
