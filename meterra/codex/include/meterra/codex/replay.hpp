#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "meterra/codex/paths.hpp"
#include "meterra/codex/types.hpp"

namespace meterra::codex {

struct ReplayFile {
  Path path;
  Path source_directory;
};

struct CodexSessionMetadata {
  std::optional<TimestampMs> timestamp;
  std::optional<std::string> id;
  std::optional<std::string> parent_id;
  bool operator==(const CodexSessionMetadata&) const = default;
};

using SessionPathIndex = std::unordered_map<std::string, std::vector<Path>>;

struct ParentReplay {
  std::optional<TimestampMs> session_timestamp;
  std::optional<Path> parent_path;
};

struct ParentUsage {
  std::vector<std::optional<TimestampMs>> event_timestamps;
  std::vector<CodexRawUsage> event_usages;
  std::unordered_map<std::string, std::optional<TimestampMs>> compaction_history;
};

struct CodexReplayPlan {
  std::unordered_map<Path, ParentReplay, PathHash, PathEqual> parent_replays;
  std::unordered_map<Path, ParentUsage, PathHash, PathEqual> parent_usage;

  bool is_replayed_compaction(const Path& child, const std::optional<std::string>& response_id) const;
};

// The leading events of a child rollout that repeat its parent's usage.
struct ReplayMatching {
  std::size_t index = 0;
  std::vector<CodexRawUsage> reference;
};
struct ReplayBurst {
  TimestampMs last = 0;
};
struct ReplayCounting {};
using ReplaySkipState = std::variant<ReplayMatching, ReplayBurst, ReplayCounting>;

// The state a file's visit starts in.
ReplaySkipState replay_state_for(const CodexReplayPlan& plan, const Path& path);
// True when the event is swallowed as replayed usage; may read the file
// again to look for a rewritten burst.
bool replay_skip(ReplaySkipState& state, const CodexTokenUsageEvent& event, const Path& path);

CodexSessionMetadata read_codex_session_metadata(const Path& path);
CodexSessionMetadata session_metadata_from_line(std::string_view line);
std::vector<CodexSessionMetadata> read_session_metadata(const std::vector<ReplayFile>& files, bool single_threaded);
SessionPathIndex index_session_paths(const std::vector<ReplayFile>& files,
                                     const std::vector<CodexSessionMetadata>& metadata);
std::optional<Path> first_non_child_path(const SessionPathIndex& index, const std::string& parent_id,
                                         const Path& child);
std::vector<ReplayFile> collect_replay_files(const std::vector<std::pair<Path, std::vector<Path>>>& groups);
std::pair<Path, ParentUsage> read_parent_usage_file(const Path& path, const Path& source_directory);
std::unordered_map<Path, ParentUsage, PathHash, PathEqual> read_parent_usage(const std::vector<ReplayFile>& parents,
                                                                             bool single_threaded);

// Builds the plan. `windowed` is whether since or until was given; then
// only the files of `in_window` get parent replays.
CodexReplayPlan prepare_replay_plan(const std::vector<ReplayFile>& all_files, const std::vector<ReplayFile>& in_window,
                                    bool windowed, bool single_threaded);

}  // namespace meterra::codex
