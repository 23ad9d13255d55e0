#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "meterra/antigravity/proto.hpp"
#include "meterra/pricing.hpp"
#include "meterra/shared_args.hpp"
#include "meterra/types.hpp"

namespace meterra::antigravity {

struct Uninitialized {
  std::filesystem::path path;
};
struct Unreadable {
  std::filesystem::path path;
  std::string reason;
};
using SkippedDatabase = std::variant<Uninitialized, Unreadable>;

struct AntigravityUsageEvent {
  std::optional<std::uint64_t> provider_code;
  std::string timestamp_text;
  std::string session_id;
  std::string model;
  std::vector<std::string> identity_keys;
  std::optional<std::string> entry_id;
  TimestampMs timestamp_ms = 0;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::uint64_t cache_write_tokens = 0;
  std::uint64_t cache_read_tokens = 0;
  std::uint64_t thinking_tokens = 0;
  std::uint64_t output_total_tokens = 0;
  std::uint64_t total_tokens = 0;
  std::uint8_t timestamp_rank = 0;
  std::uint8_t entry_id_rank = 1;
};

struct UsageEventContext {
  std::optional<std::uint64_t> provider_code;
  std::optional<TimestampMs> row_timestamp;
  std::optional<TimestampMs> trajectory_timestamp;
  std::string session_id;
  std::optional<std::string> model;
  TimestampMs file_modified_ms = 0;
};

using TimestampMap = std::unordered_map<std::string, std::pair<TimestampMs, std::uint8_t>>;

std::vector<std::string> identity_keys(const ModelUsage& usage);
void append_usage_event(std::vector<AntigravityUsageEvent>& events, TimestampMap& map, const ModelUsage& usage,
                        const UsageEventContext& context);
void merge_usage_event(AntigravityUsageEvent& kept, AntigravityUsageEvent&& other);
std::vector<AntigravityUsageEvent> merge_events(std::vector<AntigravityUsageEvent> events);

// The events of one database's rows.
struct DatabaseRows {
  std::string session_id;
  TimestampMs file_modified_ms = 0;
  std::optional<TimestampMs> trajectory_timestamp;
  std::vector<std::pair<std::int64_t, GeneratorMetadata>> generations;
  std::vector<std::pair<std::int64_t, StepMetadata>> steps;
};
std::vector<AntigravityUsageEvent> events_of(const DatabaseRows& rows);

struct Uninitialized_t {};
// Reads one database inside a read-only snapshot.
std::variant<std::vector<AntigravityUsageEvent>, Uninitialized_t, std::string> parse_sqlite_file(
    const std::filesystem::path& path);

struct Roots {
  std::vector<std::filesystem::path> paths;
  bool explicit_roots = false;
};
Roots resolve_roots();
std::vector<std::filesystem::path> database_files(const Roots& roots);

struct AntigravityLoad {
  std::vector<LoadedEntry> entries;
  std::vector<SkippedDatabase> skipped;
};
AntigravityLoad load_entries_inner(const SharedArgs& shared, const PricingMap* pricing = nullptr);

}  // namespace meterra::antigravity
