#pragma once
// Usage the agents' own logs hold on this machine outside recorded runs,
// read from the local usage store under <home>/telemetry: per agent the
// richest source present (the session projection, the scan cache, the day
// archive), the product's own sessions told apart so nothing counts twice.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meterra/report/report.hpp"

namespace usage_local {

using usage::HySessions;
using usage::Instant;
using usage::LocalSource;
using usage::UsageFilter;
using usage::UsageRun;

inline constexpr const char* LOCAL_AGENTS[] = {"agy",  "claude", "codex",   "cursor", "grok",
                                               "junie", "kimi",  "copilot", "omp"};
// Store files are read whole; beyond this they count as unreadable.
inline constexpr std::uint64_t STORE_FILE_LIMIT = 268435456;

struct LocalUsage {
    std::vector<UsageRun> runs;
    std::vector<LocalSource> sources;
};

struct LocalTokens {
    std::uint64_t input = 0, cache_read = 0, cache_write = 0, output = 0;
};

LocalUsage read_local_usage(const std::filesystem::path& root, const HySessions& sessions,
                            std::optional<Instant> since, const UsageFilter& filter);
bool hy_contains(const HySessions& sessions, std::string_view agent, std::string_view path, std::string_view id);
std::string slug(std::string_view key, std::string_view label);
UsageRun local_run(const std::string& agent, std::string run_id, Instant instant, usage::Json model,
                   std::optional<LocalTokens> tokens, const std::string& source, usage::Json session_id);

}  // namespace usage_local
