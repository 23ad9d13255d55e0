#include <array>

#include "meterra/pricing.hpp"

namespace meterra {

namespace {

enum class Kind { Keep, Replace, Glm };
enum Sets : unsigned { NONE = 0, F = 1, U = 2, X = 4 };

struct Row {
  const char* id;
  Kind kind;
  double input, output, cache_creation, cache_read;
  unsigned sets;
};

constexpr Kind K = Kind::Keep, R = Kind::Replace, G = Kind::Glm;

// Prices for models the price list lacks, prices differently, or prices
// without cache rates; applied in this order after the price list.
constexpr std::array<Row, 42> ROWS{{
    {"claude-opus-4-5", K, 5e-06, 2.5e-05, 6.25e-06, 5e-07, NONE},
    {"claude-opus-4-6", K, 5e-06, 2.5e-05, 6.25e-06, 5e-07, F | U | X},
    {"claude-opus-4-7", K, 5e-06, 2.5e-05, 6.25e-06, 5e-07, F | U | X},
    {"claude-opus-4-8", K, 5e-06, 2.5e-05, 6.25e-06, 5e-07, F | U | X},
    {"claude-haiku-4-5", K, 1e-06, 5e-06, 1.25e-06, 1e-07, NONE},
    {"claude-opus-4", K, 1.5e-05, 7.5e-05, 1.875e-05, 1.5e-06, NONE},
    {"claude-sonnet-4-6", K, 3e-06, 1.5e-05, 3.75e-06, 3e-07, NONE},
    {"claude-sonnet-4", K, 3e-06, 1.5e-05, 3.75e-06, 3e-07, NONE},
    {"claude-3-5-haiku", K, 8e-07, 4e-06, 1e-06, 8e-08, NONE},
    {"claude-3-5-haiku-20241022", K, 8e-07, 4e-06, 1e-06, 8e-08, NONE},
    {"claude-3-opus", K, 1.5e-05, 7.5e-05, 1.875e-05, 1.5e-06, NONE},
    {"claude-3-sonnet", K, 3e-06, 1.5e-05, 3.75e-06, 3e-07, NONE},
    {"claude-3-haiku", K, 2.5e-07, 1.25e-06, 3e-07, 3e-08, NONE},
    {"gpt-5", K, 1.25e-06, 1e-05, 1.25e-06, 1.25e-07, X},
    {"gpt-5.5", K, 5e-06, 3e-05, 5e-06, 5e-07, F | U | X},
    {"grok-4.3", K, 1.25e-06, 2.5e-06, 1.25e-06, 1.25e-07, NONE},
    {"moonshot/kimi-k2.5", K, 6e-07, 3e-06, 7.5e-07, 1e-07, NONE},
    {"moonshot/kimi-k2.6", K, 9.5e-07, 4e-06, 1.1875e-06, 1.6e-07, NONE},
    {"gpt-5.1", K, 1.25e-06, 1e-05, 1.25e-06, 1.25e-07, X},
    {"gpt-5.1-codex", R, 1.25e-06, 1e-05, 1.25e-06, 1.25e-07, NONE},
    {"gpt-5.2-codex", R, 1.75e-06, 1.4e-05, 1.75e-06, 1.75e-07, NONE},
    {"gpt-5.3-codex", K, 1.75e-06, 1.4e-05, 1.75e-06, 1.75e-07, F | U | X},
    {"gpt-5.2", R, 1.75e-06, 1.4e-05, 1.75e-06, 1.75e-07, X},
    {"gpt-5.4", K, 2.5e-06, 1.5e-05, 2.5e-06, 2.5e-07, F | U | X},
    {"gpt-5.4-mini", K, 7.5e-07, 4.5e-06, 7.5e-07, 7.5e-08, X},
    {"gpt-5.4-nano", K, 2e-07, 1.25e-06, 2e-07, 2e-08, X},
    {"gpt-5.6-sol", K, 5e-06, 3e-05, 6.25e-06, 5e-07, F | U | X},
    {"gpt-5.6-terra", K, 2.5e-06, 1.5e-05, 3.125e-06, 2.5e-07, F | U | X},
    {"gpt-5.6-luna", K, 1e-06, 6e-06, 1.25e-06, 1e-07, F | U | X},
    {"glm-4.5", G, 6e-07, 2.2e-06, 0, 1.1e-07, NONE},
    {"zai/glm-4.5", G, 6e-07, 2.2e-06, 0, 1.1e-07, NONE},
    {"zai/glm-4.5-x", G, 2.2e-06, 8.9e-06, 0, 4.5e-07, NONE},
    {"zai/glm-4.5-air", G, 2e-07, 1.1e-06, 0, 3e-08, NONE},
    {"zai/glm-4.5-airx", G, 1.1e-06, 4.5e-06, 0, 2.2e-07, NONE},
    {"zai/glm-4.5v", G, 6e-07, 1.8e-06, 0, 1.1e-07, NONE},
    {"zai/glm-4-32b-0414-128k", G, 1e-07, 1e-07, 0, 0, NONE},
    {"zai/glm-4.5-flash", G, 0, 0, 0, 0, NONE},
    {"glm-4.6", G, 6e-07, 2.2e-06, 0, 1.1e-07, NONE},
    {"glm-4.7", G, 6e-07, 2.2e-06, 0, 1.1e-07, NONE},
    {"glm-5", K, 1e-06, 3.2e-06, 0, 2e-07, NONE},
    {"glm-5-turbo", K, 1.2e-06, 4e-06, 0, 2.4e-07, NONE},
    {"glm-5.1", K, 1.4e-06, 4.4e-06, 0, 2.6e-07, NONE},
}};

struct Window {
  bool secondary;
  std::uint64_t tokens;
  std::array<const char*, 9> ids;
};

const std::array<Window, 7> WINDOWS{{
    {false, 1'050'000, {"gpt-5.5"}},
    {false, 1'000'000, {"grok-4.3"}},
    {false, 1'050'000, {"gpt-5.4"}},
    {true, 1'050'000, {"gpt-5.6-sol", "gpt-5.6-terra", "gpt-5.6-luna"}},
    {false, 1'000'000, {"claude-opus-4-8", "claude-opus-4-7", "claude-opus-4-6", "claude-sonnet-4-6"}},
    {false, 262'144, {"moonshot/kimi-k2.5", "moonshot/kimi-k2.6"}},
    {false, 200'000,
     {"claude-opus-4-5", "claude-haiku-4-5", "claude-opus-4", "claude-sonnet-4", "claude-3-5-haiku",
      "claude-3-5-haiku-20241022", "claude-3-opus", "claude-3-sonnet", "claude-3-haiku"}},
}};

Pricing row_pricing(const Row& row, const SpeedSets& sets) {
  Pricing p;
  p.input_cost_per_token = row.input;
  p.output_cost_per_token = row.output;
  p.cache_creation_input_token_cost = row.cache_creation;
  p.cache_read_input_token_cost = row.cache_read;
  p.has_cache_read_cost = p.has_cache_creation_cost = true;
  if (row.sets & F) p.fast_multiplier = sets.fast.multiplier_for(row.id).value_or(1.0);
  if (row.sets & U) p.ultrafast_multiplier = sets.ultrafast.multiplier_for(row.id).value_or(1.0);
  if (row.sets & X) p.flex_multiplier = sets.flex.multiplier_for(row.id).value_or(1.0);
  std::string_view id(row.id);
  if (id == "claude-sonnet-4") {
    p.input_cost_per_token_above_200k_tokens = 6e-06;
    p.output_cost_per_token_above_200k_tokens = 2.25e-05;
    p.cache_creation_input_token_cost_above_200k_tokens = 7.5e-06;
    p.cache_read_input_token_cost_above_200k_tokens = 6e-07;
  } else if (id == "grok-4.3") {
    p.has_cache_read_cost = p.has_cache_creation_cost = false;
  }
  return p;
}

}  // namespace

void PricingMap::put_builtin_entry(const std::string& id, const Pricing& pricing) {
  entries.try_emplace(id, pricing);
  clear_find_cache();
}

void PricingMap::put_builtin_glm(const std::string& id, const Pricing& pricing) {
  auto it = entries.find(id);
  if (it == entries.end()) {
    entries.emplace(id, pricing);
  } else {
    Pricing& existing = it->second;
    if (!existing.has_cache_read_cost) {
      existing.cache_read_input_token_cost = pricing.cache_read_input_token_cost;
      existing.has_cache_read_cost = true;
    }
    if (!existing.has_cache_creation_cost) {
      existing.cache_creation_input_token_cost = pricing.cache_creation_input_token_cost;
      existing.has_cache_creation_cost = true;
    }
  }
  clear_find_cache();
}

void PricingMap::put_builtin_pricing(const SpeedSets& sets) {
  for (const Row& row : ROWS) {
    Pricing p = row_pricing(row, sets);
    switch (row.kind) {
      case Kind::Keep: put_builtin_entry(row.id, p); break;
      case Kind::Replace: entries.insert_or_assign(row.id, p); break;
      case Kind::Glm: put_builtin_glm(row.id, p); break;
    }
  }
  for (const Window& w : WINDOWS) {
    auto& table = w.secondary ? secondary_max_input_tokens : max_input_tokens;
    for (const char* id : w.ids)
      if (id) table.insert_or_assign(id, w.tokens);
  }
  clear_find_cache();
}

}  // namespace meterra
