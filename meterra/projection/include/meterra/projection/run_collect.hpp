#pragma once
// A collection run: the agent runtime's own collectors, driven through its
// interpreter as a bounded child, then (in local mode) the usage providers
// collected in process. One run at a time in the process.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meterra/projection/projection.hpp"
#include "platform/child_process.hpp"

namespace meterra::projection {

enum class CollectMode { Local, Quota };
std::string_view mode_text(CollectMode mode);

struct CollectOutcome {
  std::string mode;
  bool started = false;
  std::string reason;
  std::vector<AgentCollect> agents;
  static CollectOutcome skipped(CollectMode mode, std::string reason);
  bool operator==(const CollectOutcome&) const = default;
};

inline constexpr const char* LOCAL_COLLECT_AGENTS[] = {"agy",  "claude", "codex",   "cursor", "grok",
                                                       "junie", "kimi",  "copilot", "omp"};
// The output of the collector child is read up to this; more is a failure.
inline constexpr std::size_t COLLECTOR_OUTPUT_LIMIT = 4 << 20;

// One provider's collection into <home>/telemetry/<key>/; replaced in tests.
using ProviderCollect = std::function<AgentCollect(const std::filesystem::path& home, std::string_view key)>;
AgentCollect collect_provider_now(const std::filesystem::path& home, std::string_view key);

CollectOutcome run_collect(const std::filesystem::path& home, CollectMode mode, const std::vector<std::string>& agents,
                           std::uint64_t timeout_seconds, const ProviderCollect& providers = collect_provider_now);
CollectOutcome refresh_quota(const std::filesystem::path& home, const std::vector<std::string>& agents);

// Rows of the collector's answer, or nothing when it does not parse.
std::optional<std::vector<AgentCollect>> parse_collect_rows(std::string_view text);

}  // namespace meterra::projection
