#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "meterra/date_utils.hpp"
#include "meterra/result.hpp"

namespace meterra::claude {

using Path = std::filesystem::path;

// The Claude data folders holding a projects/ folder, in order.
Result<std::vector<Path>> claude_data_dirs(bool verbose = false);
// Every log below the roots' projects/ folders, in a fixed order.
std::vector<Path> list_logs(const std::vector<Path>& roots);

struct SessionParts {
  std::string session_id;
  std::string project_path;
};
SessionParts extract_session_parts(const Path& path);
// The component after the first "projects", or "unknown".
std::string project_dir_of(const Path& path);

class SessionGroups {
 public:
  std::size_t id(const std::string& name);
  std::size_t find(std::size_t index);
  void unite(std::size_t a, std::size_t b);

 private:
  std::vector<std::size_t> parent_;
  std::unordered_map<std::string, std::size_t> ids_;
};

std::optional<std::string> recorded_session_id(const Path& path);

struct SinceFiles {
  std::vector<Path> kept;
  std::vector<Path> skipped;
};
// Keeps every log of the sessions active at or after `cutoff_ms`.
SinceFiles since_files(const std::vector<Path>& logs, TimestampMs cutoff_ms);

}  // namespace meterra::claude
