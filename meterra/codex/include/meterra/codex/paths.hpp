#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "meterra/date_utils.hpp"
#include "meterra/line_source.hpp"
#include "meterra/result.hpp"
#include "meterra/shared_args.hpp"

namespace meterra::codex {

using Path = std::filesystem::path;

// CODEX_HOME split at commas, or ~/.codex.
Result<std::vector<Path>> codex_home_paths();

bool is_rollout_file(const Path& path);
Path uncompressed_rollout_path(const Path& path);
// Sorted by path component by component, one file per compressed twin pair.
std::vector<Path> collect_codex_usage_files(const Path& directory);
// The files the date window may concern, judged by path and modification time.
std::vector<Path> filter_codex_usage_files(const Path& root, const std::vector<Path>& files, const SharedArgs& options);
// The date spelled by year, month and day folders below `root`.
std::optional<IsoDate> folder_date(const Path& root, const Path& file);

// A line source over one rollout and the path actually opened.
struct OpenedRollout {
  std::unique_ptr<adapter::LineSource> source;
  Path path;
};

Result<std::unique_ptr<adapter::LineSource>, adapter::OpenError> open_encoded_rollout(const Path& path);
// Falls back to the compressed or plain twin when the file is gone.
Result<OpenedRollout, adapter::OpenError> open_rollout_reader(const Path& path);

// Paths compared component by component, each as bytes.
bool path_less(const Path& a, const Path& b);
bool path_equal(const Path& a, const Path& b);
struct PathHash {
  std::size_t operator()(const Path& p) const;
};
struct PathEqual {
  bool operator()(const Path& a, const Path& b) const { return path_equal(a, b); }
};

}  // namespace meterra::codex
