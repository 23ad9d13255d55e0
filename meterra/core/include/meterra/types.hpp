#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "meterra/date_utils.hpp"
#include "meterra/result.hpp"

namespace meterra {

// An error met while reading a JSON record; the text names the key or value.
struct JsonError {
  std::string message;
};

enum class Speed { Standard, Fast };

struct CacheCreationRaw {
  std::uint64_t ephemeral_5m_input_tokens = 0;
  std::uint64_t ephemeral_1h_input_tokens = 0;
  bool operator==(const CacheCreationRaw&) const = default;
};

struct TokenUsageRaw {
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::uint64_t cache_creation_input_tokens = 0;
  std::uint64_t cache_read_input_tokens = 0;
  std::optional<Speed> speed;
  std::optional<CacheCreationRaw> cache_creation;
  bool operator==(const TokenUsageRaw&) const = default;
};

struct UsageMessage {
  TokenUsageRaw usage;
  std::optional<std::string> model;
  std::optional<std::string> id;
  bool operator==(const UsageMessage&) const = default;
};

struct UsageEntry {
  std::optional<std::string> session_id;
  std::string timestamp;
  std::optional<std::string> version;
  UsageMessage message;
  std::optional<double> cost_usd;
  std::optional<std::string> request_id;
  std::optional<bool> is_api_error_message;
  std::optional<bool> is_sidechain;
  bool operator==(const UsageEntry&) const = default;
};

// One priced entry as an adapter hands it on.
struct LoadedEntry {
  UsageEntry entry;
  TimestampMs timestamp = 0;
  std::string date;  // YYYY-MM-DD in the requested zone
  std::optional<std::string> pricing_model;
  std::optional<std::string> missing_pricing_model;
  double cost_usd = 0.0;
  bool has_reported_cost = false;
  double reported_cost_usd = 0.0;
  std::optional<std::uint64_t> request_count;
  std::shared_ptr<const std::string> agent_id;
  std::shared_ptr<const std::string> session;
  std::shared_ptr<const std::string> agent_name;
  // Filled by the adapters that need them; their meaning lives there.
  // When a usage-limit error line says the limit lifts (Claude logs).
  std::optional<TimestampMs> limit_reset_at;
  // The log's project folder and project path (Claude logs).
  std::shared_ptr<const std::string> project_dir;
  std::shared_ptr<const std::string> project_path;
  // Reasoning tokens kept beside the four priced token classes.
  std::uint64_t reasoning_tokens = 0;
  std::optional<std::string> extra_a;
  std::optional<std::string> extra_b;
  std::uint64_t extra_output_tokens = 0;

  std::uint64_t requests() const {
    return request_count.value_or(0) == 0 ? 1 : *request_count;
  }
  const std::string* model_for_pricing() const {
    if (pricing_model) return &*pricing_model;
    return entry.message.model ? &*entry.message.model : nullptr;
  }
};

// The per-file result of the parallel reading of session logs.
struct LoadedFile {
  std::vector<LoadedEntry> entries;
  std::string path;
  std::optional<std::string> session_id;
  std::uint64_t skipped_lines = 0;
};

Result<UsageEntry, JsonError> read_usage_entry(std::string_view json);
Result<UsageEntry, JsonError> read_usage_entry(simdjson::dom::element value);
Result<UsageMessage, JsonError> read_usage_message(simdjson::dom::element value);
Result<TokenUsageRaw, JsonError> read_token_usage(simdjson::dom::element value);
Result<CacheCreationRaw, JsonError> read_cache_creation(simdjson::dom::element value);
Result<Speed, JsonError> read_speed(simdjson::dom::element value);

// The trimmed text of a JSON string that holds more than white space.
std::optional<std::string> non_empty_json_string(std::optional<simdjson::dom::element> value);

// Unicode white space trimmed from both ends of UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace meterra
