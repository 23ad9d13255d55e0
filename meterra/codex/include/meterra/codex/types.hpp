#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <simdjson.h>

namespace meterra::codex {

inline constexpr std::uint8_t TIER_STANDARD = 0;
inline constexpr std::uint8_t TIER_PRIORITY = 1;
inline constexpr std::uint8_t TIER_FLEX = 2;
inline constexpr std::uint8_t TIER_ULTRAFAST = 3;
inline constexpr std::uint8_t TIER_UNKNOWN = 255;

// The six counts every usage object is normalised into.
struct CodexRawUsage {
  std::uint64_t input_tokens = 0;
  std::uint64_t cached_input_tokens = 0;
  std::uint64_t cache_write_input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::uint64_t reasoning_output_tokens = 0;
  std::uint64_t total_tokens = 0;
  bool operator==(const CodexRawUsage&) const = default;
};

// The fourteen keys a usage object may carry, in their positional order.
inline constexpr std::array<std::string_view, 14> USAGE_KEYS = {
    "input_tokens",          "prompt_tokens",          "input",
    "cached_input_tokens",   "cache_read_input_tokens", "cache_creation_input_tokens",
    "cache_write_input_tokens", "cached_tokens",       "output_tokens",
    "completion_tokens",     "output",                 "reasoning_output_tokens",
    "reasoning_tokens",      "total_tokens"};

struct CodexRawUsageFields {
  std::array<std::optional<std::uint64_t>, 14> values{};
};

CodexRawUsage normalize_usage(const CodexRawUsageFields& fields);
// Lowers cached and cache-write input to what the input leaves room for.
CodexRawUsage clamp_usage(CodexRawUsage usage);

// A time key: the text as written or an unsigned number.
using CodexTimestamp = std::variant<std::string, std::uint64_t>;

struct CodexModelMetadata {
  std::optional<std::string> model;
};

struct CodexThreadSettings {
  std::optional<std::string> service_tier;
};

struct CodexInfo {
  std::optional<CodexRawUsage> total_token_usage;
  std::optional<CodexRawUsage> last_token_usage;
  std::optional<std::string> model;
  std::optional<std::string> model_name;
  std::optional<CodexModelMetadata> metadata;
};

struct CodexPayload {
  std::optional<std::string> type;
  std::optional<CodexInfo> info;
  std::optional<std::string> model;
  std::optional<std::string> model_name;
  std::optional<CodexModelMetadata> metadata;
  std::optional<CodexRawUsage> usage;
  std::optional<CodexRawUsage> thread_token_usage;
  std::optional<std::string> response_id;
  std::optional<std::string> compaction_response_id;
  std::optional<CodexThreadSettings> thread_settings;
};

struct CodexSessionLogEntry {
  std::optional<std::string> type;
  std::optional<CodexTimestamp> timestamp;
  std::optional<CodexPayload> payload;
};

struct CodexResultFields {
  std::optional<CodexRawUsage> usage;
  std::optional<std::string> model;
  std::optional<std::string> model_name;
  std::optional<CodexModelMetadata> metadata;
  std::optional<CodexTimestamp> timestamp;
  std::optional<CodexTimestamp> created_at;
  std::optional<CodexTimestamp> createdAt;
};

struct CodexLogEntry {
  std::optional<CodexTimestamp> timestamp;
  std::optional<CodexTimestamp> created_at;
  std::optional<CodexTimestamp> createdAt;
  std::optional<CodexResultFields> data;
  std::optional<CodexResultFields> result;
  std::optional<CodexResultFields> response;
  std::optional<CodexRawUsage> usage;
  std::optional<std::string> model;
  std::optional<std::string> model_name;
  std::optional<CodexModelMetadata> metadata;
};

struct CodexTokenUsageEvent {
  std::string session_id;
  std::string timestamp;
  std::optional<std::string> response_id;
  std::optional<std::string> model;
  std::uint64_t input_tokens = 0;
  std::uint64_t cached_input_tokens = 0;
  std::uint64_t cache_write_input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::uint64_t reasoning_output_tokens = 0;
  std::uint64_t total_tokens = 0;
  bool model_is_fallback = false;
  std::uint8_t service_tier = TIER_UNKNOWN;

  CodexRawUsage counts() const {
    return {input_tokens, cached_input_tokens, cache_write_input_tokens, output_tokens, reasoning_output_tokens,
            total_tokens};
  }
  void set_counts(const CodexRawUsage& u) {
    input_tokens = u.input_tokens;
    cached_input_tokens = u.cached_input_tokens;
    cache_write_input_tokens = u.cache_write_input_tokens;
    output_tokens = u.output_tokens;
    reasoning_output_tokens = u.reasoning_output_tokens;
    total_tokens = u.total_tokens;
  }
};

// Strict typed readers of one line: nullopt when the line fails.
std::optional<CodexSessionLogEntry> read_session_line(std::string_view line);
std::optional<CodexLogEntry> read_headless_line(std::string_view line);
std::optional<CodexSessionLogEntry> read_session_entry(simdjson::dom::element value);
std::optional<CodexLogEntry> read_headless_entry(simdjson::dom::element value);

// Outcome of a tolerant read of one value.
enum class Lossy { Absent, Present, Fail };

// The lenient count rule: `out` is set when Present.
Lossy deserialize_optional_u64_lossy(simdjson::dom::element value, std::uint64_t& out);

// A member of a generic JSON value, the last one when a key repeats.
std::optional<simdjson::dom::element> json_member(simdjson::dom::element value, std::string_view key);

// Parses one line into a reused, thread-owned parser; nesting deeper than
// 127 levels fails. The element lives until the next parse on the thread.
std::optional<simdjson::dom::element> parse_line(std::string_view line);

}  // namespace meterra::codex
