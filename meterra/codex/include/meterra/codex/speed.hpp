#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <simdjson.h>

#include "meterra/codex/groups.hpp"
#include "meterra/codex/paths.hpp"
#include "meterra/codex/types.hpp"
#include "meterra/pricing.hpp"

namespace meterra::codex {

struct CodexAutoReviewFallback {
  std::string released_on;  // YYYY-MM-DD
  std::string model;
};
const std::vector<CodexAutoReviewFallback>& codex_auto_review_fallback_models();

struct ResolvedModel {
  std::string model;
  bool model_is_fallback = false;
};

ResolvedModel resolve_codex_usage_model(const std::optional<std::string>& explicit_model, std::string_view timestamp,
                                        std::optional<std::string>& current_model, bool& current_is_fallback);

std::optional<std::string> codex_model_from_parts(const std::optional<std::string>& a,
                                                  const std::optional<std::string>& b,
                                                  const std::optional<std::string>& c);
std::optional<std::string> codex_model_from_payload(const CodexPayload& payload);
std::optional<std::string> codex_model_from_result(const CodexLogEntry& entry);
std::optional<std::string> codex_model_from_value_fields(simdjson::dom::element value);
std::optional<std::string> codex_model_from_result_value(simdjson::dom::element value);

// Event time of a headless line, normalised to RFC 3339 with milliseconds.
std::optional<std::string> codex_timestamp_from_result(const CodexLogEntry& entry);
std::optional<std::string> codex_timestamp_from_result_value(simdjson::dom::element value);
// The time that dates the model: dated text as written, else normalised.
std::optional<std::string> codex_model_timestamp_from_result(const CodexLogEntry& entry);
std::optional<std::string> codex_model_timestamp_from_result_value(simdjson::dom::element value);

std::optional<std::string> normalize_codex_timestamp(const CodexTimestamp& value);
std::optional<std::string> raw_or_normalized_codex_timestamp(const std::optional<CodexTimestamp>& value);
// Epoch seconds up to ten billion, milliseconds above.
std::string format_epoch_number(std::uint64_t n);

std::optional<std::string> codex_timestamp_date(std::string_view text);

std::uint8_t codex_service_tier(std::string_view text);
// The tier each home's config.toml names, in home order (homes naming none left out).
std::vector<std::uint8_t> detect_codex_service_tier(const std::vector<Path>& homes);
// Priority when any home names it, else flex when any does, else standard.
std::uint8_t default_codex_service_tier(const std::vector<std::uint8_t>& tiers);

double calculate_codex_usage_cost(const CodexTimestampedUsage& usage, const Pricing& pricing,
                                  std::uint8_t default_tier);

}  // namespace meterra::codex
