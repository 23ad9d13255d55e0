#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "meterra/date_utils.hpp"
#include "meterra/pricing.hpp"
#include "meterra/result.hpp"
#include "meterra/shared_args.hpp"
#include "meterra/types.hpp"

namespace meterra::claude {

struct DedupedEntries {
  std::vector<LoadedEntry> entries;
};

struct ClaudeLoadedFile {
  std::optional<TimestampMs> earliest;
  std::vector<LoadedEntry> entries;
};

// The pricing map of one load, from the embedded prices and the overrides.
PricingMap claude_pricing_map(const SharedArgs& args);
ClaudeLoadedFile read_claude_log(const std::filesystem::path& path, const std::optional<TimeZone>& zone,
                                 CostMode cost_mode, const PricingMap* pricing);
std::uint64_t usage_dedupe_hash(std::string_view message_id, const std::optional<std::string>& request_id,
                                std::string_view session, std::string_view timestamp);
std::uint64_t sidechain_replay_dedupe_hash(std::string_view message_id, std::string_view session);
std::uint64_t sidechain_entry_replay_dedupe_hash(std::string_view message_id, std::string_view session);
DedupedEntries dedupe_entries(std::vector<ClaudeLoadedFile> files);

Result<DedupedEntries> load_entries_inner(const SharedArgs& args);

}  // namespace meterra::claude
