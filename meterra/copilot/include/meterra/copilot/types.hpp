#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "meterra/date_utils.hpp"

namespace meterra::copilot {

using Json = nlohmann::json;

// One exported telemetry line: eighteen fields kept as the line wrote
// them (absent for a missing key or null), the attributes as a map.
struct CopilotRecord {
  enum Field : std::size_t {
    type, name, spanId, traceId, spanContext, startTime, endTime, duration, kind,
    hrTime, _hrTime, time, timestamp, observedTimestamp, timeUnixNano, body, _body,
    FIELD_COUNT
  };
  static constexpr std::array<std::string_view, 18> KEYS = {
      "type",   "name",    "spanId", "traceId",   "spanContext",       "startTime",    "endTime",
      "duration", "kind",  "hrTime", "_hrTime",   "time",              "timestamp",    "observedTimestamp",
      "timeUnixNano", "body", "_body", "attributes"};

  std::array<std::optional<Json>, FIELD_COUNT> fields{};
  std::optional<std::map<std::string, Json, std::less<>>> attributes;

  const Json* get(Field f) const { return fields[f] ? &*fields[f] : nullptr; }
};

// Reads one line; nullopt when it is not a record of this shape.
std::optional<CopilotRecord> read_copilot_record(std::string_view line);
bool is_span_record(const CopilotRecord& record);

struct TraceContext {
  std::optional<std::string> model;
  std::optional<std::string> session_id;
  std::uint8_t session_rank = 0;
};

enum class CandidateKind : std::uint8_t { chat_span = 0, inference_log = 1, agent_turn_log = 2, invoke_agent_span = 3 };

struct CopilotUsageCandidate {
  std::string model;
  std::string session_id;
  std::string entry_id;
  std::optional<std::string> trace_id;
  std::optional<std::string> response_id;
  TimestampMs timestamp = 0;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::uint64_t cache_write_tokens = 0;
  std::uint64_t cache_read_tokens = 0;
  std::uint64_t reasoning_tokens = 0;
  std::uint64_t unattributed_tokens = 0;
  CandidateKind kind = CandidateKind::chat_span;
};

struct CopilotUsageEntry {
  std::optional<double> cost_usd;
  std::string timestamp_text;
  std::string session_id;
  std::string model;
  std::string entry_id;
  TimestampMs timestamp = 0;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::uint64_t cache_write_tokens = 0;
  std::uint64_t cache_read_tokens = 0;
  std::uint64_t reasoning_tokens = 0;
  std::uint64_t unattributed_tokens = 0;
  std::uint64_t request_count = 0;
  std::uint64_t nano_aiu = 0;
  bool operator==(const CopilotUsageEntry&) const = default;
};

struct CopilotCreditSnapshot {
  std::optional<std::uint64_t> total_nano_aiu;
  std::string session_id;
  std::string snapshot_id;
  TimestampMs timestamp = 0;
  bool is_shutdown = false;
  bool operator==(const CopilotCreditSnapshot&) const = default;
};

struct CopilotSourceUsage {
  std::vector<CopilotUsageEntry> entries;
  std::vector<CopilotCreditSnapshot> credits;
};

// Stable sorts: entries by (timestamp, entry_id), snapshots by (timestamp, is_shutdown).
void sort_entries(std::vector<CopilotUsageEntry>& entries);
void sort_snapshots(std::vector<CopilotCreditSnapshot>& snapshots);

}  // namespace meterra::copilot
