#include <mutex>

#include "meterra/litellm.hpp"
#include "meterra/models_dev.hpp"
#include "meterra/pricing_assembly.hpp"
#include "meterra/snapshots.hpp"

namespace meterra {

std::size_t PricingMap::load_json_with_overrides(std::string_view text, const SpeedSets& sets) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(text.data(), text.size(), true).get(root) || !root.is_object()) return 0;
  // A repeated id counts with its last value, as for any parsed document.
  TextMap<simdjson::dom::element> members;
  for (auto field : simdjson::dom::object(root)) members.insert_or_assign(std::string(field.key), field.value);

  std::size_t stored = 0;
  for (const auto& [id, value] : members) {
    auto record = parse_litellm_pricing(value);
    if (!record) continue;
    Pricing p;
    p.input_cost_per_token = *record->input_cost_per_token;
    p.output_cost_per_token = *record->output_cost_per_token;
    p.has_cache_creation_cost = record->cache_creation_input_token_cost.has_value();
    p.cache_creation_input_token_cost =
        record->cache_creation_input_token_cost.value_or(p.input_cost_per_token * 1.25);
    p.has_cache_read_cost = record->cache_read_input_token_cost.has_value();
    p.cache_read_input_token_cost = record->cache_read_input_token_cost.value_or(p.input_cost_per_token * 0.1);
    p.input_cost_per_token_above_200k_tokens = record->input_cost_per_token_above_200k_tokens;
    p.output_cost_per_token_above_200k_tokens = record->output_cost_per_token_above_200k_tokens;
    p.cache_creation_input_token_cost_above_200k_tokens = record->cache_creation_input_token_cost_above_200k_tokens;
    p.cache_read_input_token_cost_above_200k_tokens = record->cache_read_input_token_cost_above_200k_tokens;
    const auto& special = record->provider_specific_entry;
    if (special && special->fast) {
      p.fast_multiplier = *special->fast;
    } else {
      p.fast_multiplier = sets.fast.multiplier_for(id).value_or(1.0);
    }
    p.ultrafast_multiplier = sets.ultrafast.multiplier_for(id).value_or(1.0);
    if (special && special->flex) {
      p.flex_multiplier = *special->flex;
    } else {
      p.flex_multiplier = sets.flex.multiplier_for(id).value_or(1.0);
    }
    entries.insert_or_assign(id, p);
    if (record->max_input_tokens) max_input_tokens.insert_or_assign(id, *record->max_input_tokens);
    ++stored;
  }
  clear_find_cache();
  return stored;
}

namespace {

// The models.dev entry a price-list id takes its long-context tier from.
const Pricing* models_dev_entry_for(const PricingMap& source, std::string_view id) {
  std::string_view base = model_without_date_suffix(id);
  if (auto alias = builtin_alias(base)) {
    if (auto it = source.entries.find(*alias); it != source.entries.end()) return &it->second;
  }
  if (auto it = source.entries.find(base); it != source.entries.end()) return &it->second;
  return nullptr;
}

}  // namespace

void PricingMap::fill_long_context_rates_from_models_dev() {
  const PricingMap& source = embedded_models_dev_pricing();
  for (auto& [id, p] : entries) {
    if (p.has_any_long_context_rate()) continue;
    const Pricing* found = models_dev_entry_for(source, id);
    if (!found || !found->long_context_threshold) continue;
    p.input_cost_per_token_above_200k_tokens = found->input_cost_per_token_above_200k_tokens;
    p.output_cost_per_token_above_200k_tokens = found->output_cost_per_token_above_200k_tokens;
    p.cache_creation_input_token_cost_above_200k_tokens = found->cache_creation_input_token_cost_above_200k_tokens;
    p.cache_read_input_token_cost_above_200k_tokens = found->cache_read_input_token_cost_above_200k_tokens;
    p.long_context_threshold = found->long_context_threshold;
  }
  clear_find_cache();
}

PricingMap PricingMap::load_embedded() {
  PricingMap map;
  SpeedSets sets = SpeedSets::load_embedded();
  installed_snapshots();
  map.load_json_with_overrides(build_time_pricing_json(), sets);
  map.put_builtin_pricing(sets);
  map.fill_long_context_rates_from_models_dev();
  map.use_embedded_models_dev_pricing = true;
  map.use_models_dev_pricing = false;
  return map;
}

std::uint64_t long_context_split_threshold(std::string_view model) {
  const PricingMap& source = embedded_models_dev_pricing();
  const Pricing* found = models_dev_entry_for(source, model);
  if (!found) return 200'000;
  return found->long_context_threshold.value_or(200'000);
}

}  // namespace meterra

namespace usage_meterra {

meterra::PricingOverrides pricing_overrides() {
  meterra::PricingOverride k3;
  k3.input_cost_per_token = 3e-06;
  k3.output_cost_per_token = 1.5e-05;
  k3.cache_creation_input_token_cost = 3.75e-06;
  k3.cache_read_input_token_cost = 3e-07;
  return meterra::PricingOverrides{{"k3", k3}, {"moonshot/k3", k3}, {"kimi/k3", k3}};
}

const meterra::PricingMap& pricing_map() {
  static std::once_flag once;
  static std::optional<meterra::PricingMap> map;
  std::call_once(once, [] {
    install_snapshots();
    auto overrides = pricing_overrides();
    meterra::PricingMap built = meterra::PricingMap::load_embedded();
    auto sets = meterra::SpeedSets::load_embedded();
    built.apply_overrides(overrides, sets);
    built.clear_find_cache();
    map = std::move(built);
  });
  return *map;
}

}  // namespace usage_meterra
