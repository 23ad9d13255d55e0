#include <algorithm>
#include <vector>

#include "meterra/pricing.hpp"

namespace meterra {

std::optional<std::string> override_dependency(std::string_view model, const TextSet& names,
                                               const ModelAliases& aliases) {
  std::string resolved = aliases.resolve(model);
  std::optional<std::string> candidates[3];
  if (auto a = builtin_alias(model)) candidates[0] = std::string(*a);
  candidates[1] = resolved;
  if (auto a = builtin_alias(resolved)) candidates[2] = std::string(*a);
  for (auto& c : candidates) {
    if (c && *c != model && names.find(*c) != names.end()) return c;
  }
  return std::nullopt;
}

std::pair<bool, std::size_t> override_application_order(std::string_view model, const TextSet& names,
                                                        const ModelAliases& aliases) {
  std::vector<std::string> chain{std::string(model)};
  while (chain.size() < names.size() + 1) {
    auto next = override_dependency(chain.back(), names, aliases);
    if (!next) break;
    chain.push_back(std::move(*next));
  }
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (std::find(chain.begin() + std::ptrdiff_t(i) + 1, chain.end(), chain[i]) != chain.end()) return {true, i};
  }
  return {false, chain.size() - 1};
}

void PricingMap::apply_override(const std::string& model, const PricingOverride& o, const SpeedSets& sets) {
  overrides.insert_or_assign(model, o);
  std::string resolved = resolve(model);

  const Pricing* base = nullptr;
  auto try_key = [&](std::string_view key) {
    if (base) return;
    if (auto it = entries.find(key); it != entries.end()) base = &it->second;
  };
  try_key(model);
  if (auto a = builtin_alias(model)) try_key(*a);
  try_key(resolved);
  if (auto a = builtin_alias(resolved)) try_key(*a);

  Pricing start;
  if (!base) {
    auto factor = [&](const SpeedMultiplierOverrides& set) {
      if (auto v = set.multiplier_for(model)) return *v;
      return set.multiplier_for(resolved).value_or(1.0);
    };
    start.fast_multiplier = factor(sets.fast);
    start.ultrafast_multiplier = factor(sets.ultrafast);
    start.flex_multiplier = factor(sets.flex);
  }
  const Pricing& b = base ? *base : start;

  bool rescale = o.input_cost_per_token && b.input_cost_per_token > 0 && !b.has_cache_read_cost;
  double ratio = rescale ? *o.input_cost_per_token / b.input_cost_per_token : 1.0;
  auto cache_rate = [&](const std::optional<double>& given, double base_rate) {
    if (given) return *given;
    return (rescale && base_rate > 0) ? base_rate * ratio : base_rate;
  };
  auto long_cache_rate = [&](const std::optional<double>& given,
                             const std::optional<double>& base_rate) -> std::optional<double> {
    if (given) return given;
    if (!base_rate) return std::nullopt;
    return rescale ? *base_rate * ratio : *base_rate;
  };

  Pricing next;
  next.input_cost_per_token = o.input_cost_per_token.value_or(b.input_cost_per_token);
  next.output_cost_per_token = o.output_cost_per_token.value_or(b.output_cost_per_token);
  next.cache_creation_input_token_cost = cache_rate(o.cache_creation_input_token_cost, b.cache_creation_input_token_cost);
  next.cache_read_input_token_cost = cache_rate(o.cache_read_input_token_cost, b.cache_read_input_token_cost);
  next.input_cost_per_token_above_200k_tokens =
      o.input_cost_per_token_above_200k_tokens ? o.input_cost_per_token_above_200k_tokens
                                               : b.input_cost_per_token_above_200k_tokens;
  next.output_cost_per_token_above_200k_tokens =
      o.output_cost_per_token_above_200k_tokens ? o.output_cost_per_token_above_200k_tokens
                                                : b.output_cost_per_token_above_200k_tokens;
  next.cache_creation_input_token_cost_above_200k_tokens = long_cache_rate(
      o.cache_creation_input_token_cost_above_200k_tokens, b.cache_creation_input_token_cost_above_200k_tokens);
  next.cache_read_input_token_cost_above_200k_tokens =
      long_cache_rate(o.cache_read_input_token_cost_above_200k_tokens, b.cache_read_input_token_cost_above_200k_tokens);
  next.long_context_threshold = b.long_context_threshold;
  next.ultrafast_multiplier = b.ultrafast_multiplier;
  next.fast_multiplier = o.fast_multiplier.value_or(b.fast_multiplier);
  next.flex_multiplier = o.flex_multiplier.value_or(b.flex_multiplier);
  next.has_cache_read_cost = b.has_cache_read_cost || o.cache_read_input_token_cost.has_value();
  next.has_cache_creation_cost = b.has_cache_creation_cost || o.cache_creation_input_token_cost.has_value();

  entries.insert_or_assign(model, next);
  if (o.max_input_tokens) max_input_tokens.insert_or_assign(model, *o.max_input_tokens);
}

void PricingMap::apply_overrides(const PricingOverrides& list, const SpeedSets& sets) {
  TextSet names;
  for (const auto& [id, _] : list) names.insert(id);
  struct Item {
    std::pair<bool, std::size_t> key;
    const std::string* id;
    const PricingOverride* value;
  };
  std::vector<Item> items;
  for (const auto& [id, value] : list)
    items.push_back(Item{override_application_order(id, names, alias_table()), &id, &value});
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
  for (const auto& item : items) apply_override(*item.id, *item.value, sets);
}

}  // namespace meterra
