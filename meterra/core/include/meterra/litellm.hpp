#pragma once

#include <cstdint>
#include <optional>

#include <simdjson.h>

namespace meterra {

struct ProviderSpecificEntry {
  std::optional<double> fast;
  std::optional<double> flex;
  bool operator==(const ProviderSpecificEntry&) const = default;
};

// One price entry in the full layout of the public price list.
struct LiteLlmPricing {
  std::optional<double> input_cost_per_token;
  std::optional<double> output_cost_per_token;
  std::optional<double> cache_creation_input_token_cost;
  std::optional<double> cache_read_input_token_cost;
  std::optional<double> input_cost_per_token_above_200k_tokens;
  std::optional<double> output_cost_per_token_above_200k_tokens;
  std::optional<double> cache_creation_input_token_cost_above_200k_tokens;
  std::optional<double> cache_read_input_token_cost_above_200k_tokens;
  std::optional<std::uint64_t> max_input_tokens;
  std::optional<ProviderSpecificEntry> provider_specific_entry;
  bool operator==(const LiteLlmPricing&) const = default;
};

// Reads one entry in the compact or the full layout; absent when neither
// reads or the input or output price is missing.
std::optional<LiteLlmPricing> parse_litellm_pricing(simdjson::dom::element entry);

}  // namespace meterra
