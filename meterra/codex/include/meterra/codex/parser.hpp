#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "meterra/codex/paths.hpp"
#include "meterra/codex/replay.hpp"
#include "meterra/codex/types.hpp"
#include "meterra/result.hpp"

namespace meterra::codex {

enum class CodexLineUsageKind : std::uint8_t { SessionLine = 0, HeadlessLine = 1, SkipLine = 2 };

CodexLineUsageKind codex_line_usage_kind(std::string_view line);

struct CodexTokenCountUsage {
  std::optional<CodexRawUsage> total;
  std::optional<CodexRawUsage> usage;
  bool totals_changed = true;
};

CodexTokenCountUsage codex_token_count_usage(const std::optional<CodexInfo>& info,
                                             std::optional<CodexRawUsage>& previous_total);

std::optional<CodexRawUsage> usage_from_value(std::optional<simdjson::dom::element> value);
std::optional<CodexRawUsage> normalize_headless_codex_usage_value(simdjson::dom::element value);

std::string codex_session_id(const Path& source_directory, const Path& path);
std::optional<std::string> codex_session_timestamp(const std::optional<CodexTimestamp>& value);
std::string file_modified_timestamp(const Path& path);

// A callback's answer: nothing goes on, an error stops the walk.
using EmitResult = std::optional<CliError>;
using EventCallback = std::function<EmitResult(CodexTokenUsageEvent&&)>;
using CompactionHistory = std::unordered_map<std::string, std::optional<TimestampMs>>;

struct WalkOutcome {
  EmitResult stop;
  std::optional<CompactionHistory> history;
};

// Reads one rollout and hands every usage event that the replay state
// lets pass to the callback.
WalkOutcome visit_codex_session_file_with_compaction_history(const Path& path, const Path& source_directory,
                                                             ReplaySkipState& replay, bool want_history,
                                                             const EventCallback& callback);

// Whether a child rollout starts with usage rewritten within one second.
std::pair<bool, std::optional<TimestampMs>> detect_rewritten_burst(const Path& path);

}  // namespace meterra::codex
