#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "meterra/codex/groups.hpp"
#include "meterra/codex/paths.hpp"
#include "meterra/codex/replay.hpp"
#include "meterra/codex/types.hpp"
#include "meterra/result.hpp"
#include "meterra/shared_args.hpp"

namespace meterra::codex {

enum class CodexPeriodKind : std::uint8_t { Daily = 0, Weekly = 1, Monthly = 2, Session = 3 };

// Events whose time could not be read: each is passed over, and the load
// reports them once instead of failing the whole agent's usage.
struct SkippedEvents {
  std::atomic<std::uint64_t> count{0};
  std::mutex mutex;
  std::optional<std::string> first_timestamp;
  void note(const std::string& timestamp);
};

struct AggregationContext {
  const Path& source_directory;
  const std::vector<Path>& files;
  const SharedArgs& options;
  const CodexReplayPlan& plan;
  std::uint64_t file_index_base = 0;
  CodexPeriodKind period = CodexPeriodKind::Session;
  SkippedEvents* skipped = nullptr;
};

struct CodexEventKey {
  std::optional<std::string> response_id;  // set: the response-id variant
  std::array<std::uint64_t, 11> words{};
  bool operator==(const CodexEventKey&) const = default;
};
struct CodexEventKeyHash {
  std::size_t operator()(const CodexEventKey& key) const;
};

struct RecordedEvent {
  CodexTokenUsageEvent event;
  std::uint64_t file_order = 0;
  TimestampMs timestamp = 0;
};

struct CodexDedupeRecord {
  std::string model;
  std::optional<std::string> session_id;
  std::optional<RecordedEvent> recorded;
  std::uint8_t service_tier = TIER_UNKNOWN;
};

using DedupeMap = std::unordered_map<CodexEventKey, CodexDedupeRecord, CodexEventKeyHash>;

struct DedupeShard {
  std::mutex mutex;
  DedupeMap map;
};
using DedupeShards = std::vector<std::unique_ptr<DedupeShard>>;
DedupeShards make_dedupe_shards(std::size_t count);

std::uint8_t merge_service_tier(std::uint8_t a, std::uint8_t b);
CodexEventKey codex_event_key(const CodexTokenUsageEvent& event, TimestampMs ms, std::string_view model,
                              CodexPeriodKind kind);
bool insert_dedupe_record(DedupeMap& map, CodexEventKey key, const CodexTokenUsageEvent& event,
                          const std::string& model, CodexPeriodKind kind, TimestampMs ms, std::uint64_t file_order);
std::optional<std::string> codex_period_for(TimestampMs ms, const std::optional<std::string>& session_id,
                                            CodexPeriodKind kind, const std::optional<TimeZone>& zone,
                                            const SharedArgs& options);
void accumulate_codex_event_into_group(CodexGroup& group, const CodexTokenUsageEvent& event, const std::string& model,
                                       TimestampMs ms, bool with_service_tier);
void apply_recorded_usage_entries(CodexGroups& groups, const DedupeMap& map, const SharedArgs& options,
                                  CodexPeriodKind kind);

Result<CodexGroups> aggregate_files_local(const AggregationContext& context);
Result<CodexGroups> aggregate_files(const AggregationContext& context, DedupeShards& shards);
Result<CodexGroups> aggregate_files_parallel(const AggregationContext& context, DedupeShards& shards);
void apply_recorded_usage_from_shards(CodexGroups& groups, DedupeShards& shards, const SharedArgs& options);
void merge_groups(CodexGroups& target, CodexGroups&& source);

}  // namespace meterra::codex
