#include <mutex>

#include "meterra/models_dev.hpp"
#include "pricing_memo.hpp"

namespace meterra {

namespace {

bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether one occurrence of a key, ending at `end`, stands alone in the id.
bool occurrence_passes(std::string_view h, std::size_t pos, std::string_view needle) {
  if (pos > 0 && is_alnum(h[pos - 1])) return false;
  std::size_t end = pos + needle.size();
  if (end == h.size()) return true;
  if (is_alnum(h[end])) return false;
  if (!is_digit(needle.back())) return true;
  if ((h[end] != '-' && h[end] != '.') || end + 1 >= h.size()) return true;
  std::size_t digits = 0;
  while (end + 1 + digits < h.size() && is_digit(h[end + 1 + digits])) ++digits;
  if (digits == 0) return true;
  if (digits != 8) return false;  // another version number follows
  std::size_t after = end + 1 + 8;
  return after == h.size() || !is_alnum(h[after]);
}

struct DeepSeekRates {
  double input, output, cache_read;
};

constexpr TimestampMs DEEPSEEK_SWITCH_MS = 1'786'896'000'000;

DeepSeekRates deepseek_rates(std::string_view identity, TimestampMs at) {
  bool flash = identity == "deepseek-v4-flash";
  if (at < DEEPSEEK_SWITCH_MS)
    return flash ? DeepSeekRates{1.4e-07, 2.8e-07, 2.8e-09} : DeepSeekRates{4.35e-07, 8.7e-07, 3.625e-09};
  std::int64_t day = at / 86'400'000;
  std::int64_t weekday = (day + 4) % 7;  // 0 is Sunday
  bool peak = false;
  if (weekday >= 1 && weekday <= 5) {
    std::int64_t ms = at - day * 86'400'000;
    peak = (ms >= 3'600'000 && ms < 14'400'000) || (ms >= 21'600'000 && ms < 36'000'000);
  }
  if (flash) return peak ? DeepSeekRates{4.4e-07, 1.32e-06, 1.4e-08} : DeepSeekRates{2.2e-07, 6.6e-07, 7e-09};
  return peak ? DeepSeekRates{1.32e-06, 3.96e-06, 4.4e-08} : DeepSeekRates{6.6e-07, 1.98e-06, 2.2e-08};
}

}  // namespace

bool contains_pricing_key(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return false;
  for (std::size_t pos = haystack.find(needle); pos != std::string_view::npos;
       pos = haystack.find(needle, pos + needle.size())) {
    if (occurrence_passes(haystack, pos, needle)) return true;
  }
  return false;
}

bool pricing_key_matches(std::string_view key, std::string_view id, std::string_view id_dash) {
  if (contains_pricing_key(id, key) || contains_pricing_key(key, id)) return true;
  std::string key_dash = dash_spelling(key);
  return contains_pricing_key(id_dash, key_dash) || contains_pricing_key(key_dash, id_dash);
}

std::optional<std::string_view> deepseek_v4_model_identity(std::string_view id) {
  std::string dash = dash_spelling(id);
  if (dash == "deepseek-v4-flash") return std::string_view("deepseek-v4-flash");
  if (dash == "deepseek-v4-pro") return std::string_view("deepseek-v4-pro");
  return std::nullopt;
}

std::optional<Pricing> PricingMap::find_entry_with_fallback(std::string_view id, bool no_fuzzy,
                                                            const PricingMap* fallback) const {
  if (auto hit = entry(id)) return hit;
  if (auto key = exact_only.id_spelled_by(id)) return entry(*key);
  if (no_fuzzy || exact_only.contains_any_spelling(id) ||
      (fallback && fallback->exact_only.contains_any_spelling(id)))
    return std::nullopt;
  std::string id_dash = dash_spelling(id);
  const std::string* best = nullptr;
  for (const auto& [key, _] : entries) {
    if (exact_only.contains_key(key)) continue;
    if (best && (key.size() < best->size() || (key.size() == best->size() && key > *best))) continue;
    if (!pricing_key_matches(key, id, id_dash)) continue;
    best = &key;
  }
  if (!best) return std::nullopt;
  return entries.find(*best)->second;
}

std::optional<Pricing> PricingMap::find_entry_or_alias_with_fallback(std::string_view id, bool no_fuzzy,
                                                                     const PricingMap* fallback) const {
  if (auto hit = entry(id)) return hit;
  if (auto alias = builtin_alias(id)) {
    if (auto hit = find_entry_with_fallback(*alias, no_fuzzy, fallback)) return hit;
  }
  return find_entry_with_fallback(id, no_fuzzy, fallback);
}

bool PricingMap::allows_fuzzy_lookup_with_fallbacks(std::string_view model, std::string_view resolved,
                                                    const PricingMap* embedded, const PricingMap* live) const {
  auto spelled_anywhere = [&](std::string_view id) {
    return exact_only.contains_any_spelling(id) || (embedded && embedded->exact_only.contains_any_spelling(id)) ||
           (live && live->exact_only.contains_any_spelling(id));
  };
  auto is_exact_only = [&](std::string_view id) {
    if (spelled_anywhere(id)) return true;
    auto alias = builtin_alias(id);
    return alias && spelled_anywhere(*alias);
  };
  if (is_exact_only(model)) return false;
  return resolved == model || !is_exact_only(resolved);
}

std::optional<Pricing> PricingMap::find(std::string_view model) const {
  {
    std::lock_guard guard(memo_->cache_mutex);
    if (auto it = memo_->cache.find(model); it != memo_->cache.end()) return it->second;
  }
  std::string resolved = resolve(model);
  bool differs = resolved != model;
  std::optional<Pricing> answer = find_entry_or_alias_with_fallback(model, true, nullptr);
  if (!answer && differs) answer = find_entry_or_alias_with_fallback(resolved, true, nullptr);
  if (!answer) {
    const PricingMap* embedded = use_embedded_models_dev_pricing ? &embedded_models_dev_pricing() : nullptr;
    const PricingMap* live = use_models_dev_pricing ? models_dev_pricing() : nullptr;
    bool no_fuzzy = !allows_fuzzy_lookup_with_fallbacks(model, resolved, embedded, live);
    answer = find_entry_or_alias_with_fallback(model, no_fuzzy, embedded);
    if (!answer && differs) answer = find_entry_or_alias_with_fallback(resolved, no_fuzzy, embedded);
    if (!answer && live) answer = live->find_entry_or_alias_with_fallback(resolved, no_fuzzy, embedded);
    if (!answer && embedded) {
      const PricingMap* own = embedded->use_embedded_models_dev_pricing ? embedded : nullptr;
      answer = embedded->find_entry_or_alias_with_fallback(resolved, no_fuzzy, own);
    }
  }
  std::lock_guard guard(memo_->cache_mutex);
  memo_->cache.insert_or_assign(std::string(model), answer);
  return answer;
}

std::optional<Pricing> PricingMap::find_at(std::string_view model, TimestampMs at) const {
  std::string resolved = resolve(model);
  auto identity = deepseek_v4_model_identity(model);
  if (!identity) identity = deepseek_v4_model_identity(resolved);
  if (!identity) return find(model);
  auto base = find(model);
  if (!base) return std::nullopt;
  DeepSeekRates r = deepseek_rates(*identity, at);
  Pricing& p = *base;
  p.input_cost_per_token = p.cache_creation_input_token_cost = r.input;
  p.output_cost_per_token = r.output;
  p.cache_read_input_token_cost = r.cache_read;
  p.input_cost_per_token_above_200k_tokens = r.input;
  p.cache_creation_input_token_cost_above_200k_tokens = r.input;
  p.output_cost_per_token_above_200k_tokens = r.output;
  p.cache_read_input_token_cost_above_200k_tokens = r.cache_read;
  p.has_cache_read_cost = p.has_cache_creation_cost = true;

  const PricingOverride* o = nullptr;
  for (std::string_view key : {model, std::string_view(resolved), *identity}) {
    if (auto it = overrides.find(key); it != overrides.end()) {
      o = &it->second;
      break;
    }
  }
  if (o) {
    auto set = [](double& field, const std::optional<double>& v) {
      if (v) field = *v;
    };
    auto set_opt = [](std::optional<double>& field, const std::optional<double>& v) {
      if (v) field = *v;
    };
    set(p.input_cost_per_token, o->input_cost_per_token);
    set(p.output_cost_per_token, o->output_cost_per_token);
    set(p.cache_creation_input_token_cost, o->cache_creation_input_token_cost);
    set(p.cache_read_input_token_cost, o->cache_read_input_token_cost);
    set_opt(p.input_cost_per_token_above_200k_tokens, o->input_cost_per_token_above_200k_tokens);
    set_opt(p.output_cost_per_token_above_200k_tokens, o->output_cost_per_token_above_200k_tokens);
    set_opt(p.cache_creation_input_token_cost_above_200k_tokens, o->cache_creation_input_token_cost_above_200k_tokens);
    set_opt(p.cache_read_input_token_cost_above_200k_tokens, o->cache_read_input_token_cost_above_200k_tokens);
    set(p.fast_multiplier, o->fast_multiplier);
    set(p.flex_multiplier, o->flex_multiplier);
    if (o->cache_creation_input_token_cost) p.has_cache_creation_cost = true;
    if (o->cache_read_input_token_cost) p.has_cache_read_cost = true;
  }
  return base;
}

std::optional<Pricing> PricingMap::find_exact_normalized(std::string_view id) const {
  if (auto hit = entry(id)) return hit;
  if (exact_only.contains_any_spelling(id)) {
    auto key = exact_only.id_spelled_by(id);
    return key ? entry(*key) : std::nullopt;
  }
  const auto& index = normalized_index();
  auto it = index.find(dash_spelling(id));
  if (it == index.end() || !it->second) return std::nullopt;
  return entry(*it->second);
}

std::optional<Pricing> PricingMap::find_exact_with_fallback(std::string_view id) const {
  if (auto hit = find_exact_normalized(id)) return hit;
  if (use_models_dev_pricing) {
    if (const PricingMap* live = models_dev_pricing()) {
      if (auto hit = live->find_exact_normalized(id)) return hit;
    }
  }
  if (use_embedded_models_dev_pricing) return embedded_models_dev_pricing().find_exact_normalized(id);
  return std::nullopt;
}

}  // namespace meterra
