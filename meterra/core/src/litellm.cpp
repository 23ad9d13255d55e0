#include "meterra/litellm.hpp"

#include "meterra/json_record.hpp"

namespace meterra {

namespace {

using json::element;
using Err = std::optional<JsonError>;

Err optional_f64(std::optional<double>& out, element v) { return json::read_optional(out, v, json::read_f64); }

Err optional_u64(std::optional<std::uint64_t>& out, element v) { return json::read_optional(out, v, json::read_u64); }

// The eight prices in field order, shared by both layouts.
std::optional<double>* price_slot(LiteLlmPricing& p, std::size_t i) {
  std::optional<double>* slots[] = {&p.input_cost_per_token,
                                    &p.output_cost_per_token,
                                    &p.cache_creation_input_token_cost,
                                    &p.cache_read_input_token_cost,
                                    &p.input_cost_per_token_above_200k_tokens,
                                    &p.output_cost_per_token_above_200k_tokens,
                                    &p.cache_creation_input_token_cost_above_200k_tokens,
                                    &p.cache_read_input_token_cost_above_200k_tokens};
  return slots[i];
}

std::optional<LiteLlmPricing> read_compact(element entry) {
  static constexpr std::array<std::string_view, 11> keys{"i", "o", "cc", "cr", "ia", "oa",
                                                         "cca", "cra", "ctx", "fast", "flex"};
  static constexpr std::array<bool, 11> required{true, true};
  LiteLlmPricing out;
  ProviderSpecificEntry special;
  auto err = json::read_record(
      entry, keys, required, "struct CompactLiteLlmPricing",
      [&](std::size_t i, element v) -> Err {
        if (i < 2) {
          auto r = json::read_f64(v);
          if (!r) return r.error();
          *price_slot(out, i) = r.value();
          return std::nullopt;
        }
        if (i < 8) return optional_f64(*price_slot(out, i), v);
        if (i == 8) return optional_u64(out.max_input_tokens, v);
        return optional_f64(i == 9 ? special.fast : special.flex, v);
      },
      json::RepeatedKeys::LastWins);
  if (err) return std::nullopt;
  if (special.fast || special.flex) out.provider_specific_entry = special;
  return out;
}

Err read_provider_specific(std::optional<ProviderSpecificEntry>& out, element v) {
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  static constexpr std::array<std::string_view, 2> keys{"fast", "flex"};
  static constexpr std::array<bool, 2> required{false, false};
  ProviderSpecificEntry entry;
  auto err = json::read_record(
      v, keys, required, "struct ProviderSpecificEntry",
      [&](std::size_t i, element x) -> Err { return optional_f64(i == 0 ? entry.fast : entry.flex, x); },
      json::RepeatedKeys::LastWins);
  if (err) return err;
  out = entry;
  return std::nullopt;
}

std::optional<LiteLlmPricing> read_full(element entry) {
  static constexpr std::array<std::string_view, 10> keys{
      "input_cost_per_token",
      "output_cost_per_token",
      "cache_creation_input_token_cost",
      "cache_read_input_token_cost",
      "input_cost_per_token_above_200k_tokens",
      "output_cost_per_token_above_200k_tokens",
      "cache_creation_input_token_cost_above_200k_tokens",
      "cache_read_input_token_cost_above_200k_tokens",
      "max_input_tokens",
      "provider_specific_entry"};
  static constexpr std::array<bool, 10> required{};
  LiteLlmPricing out;
  auto err = json::read_record(
      entry, keys, required, "struct LiteLlmPricing",
      [&](std::size_t i, element v) -> Err {
        if (i < 8) return optional_f64(*price_slot(out, i), v);
        if (i == 8) return optional_u64(out.max_input_tokens, v);
        return read_provider_specific(out.provider_specific_entry, v);
      },
      json::RepeatedKeys::LastWins);
  if (err) return std::nullopt;
  return out;
}

}  // namespace

std::optional<LiteLlmPricing> parse_litellm_pricing(element entry) {
  std::optional<LiteLlmPricing> record;
  if (entry.is_object()) {
    simdjson::dom::object obj(entry);
    bool has_i = false, has_o = false;
    for (auto field : obj) {
      has_i = has_i || field.key == "i";
      has_o = has_o || field.key == "o";
    }
    if (has_i && has_o) record = read_compact(entry);
  }
  if (!record) record = read_full(entry);
  if (!record || !record->input_cost_per_token || !record->output_cost_per_token) return std::nullopt;
  return record;
}

}  // namespace meterra
