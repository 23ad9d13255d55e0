#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "meterra/date_utils.hpp"
#include "meterra/model_aliases.hpp"
#include "meterra/speed_multipliers.hpp"
#include "meterra/spellings.hpp"

namespace meterra {

// One model's prices, in US dollars per token.
struct Pricing {
  double input_cost_per_token = 0.0;
  double output_cost_per_token = 0.0;
  double cache_creation_input_token_cost = 0.0;
  double cache_read_input_token_cost = 0.0;
  std::optional<double> input_cost_per_token_above_200k_tokens;
  std::optional<double> output_cost_per_token_above_200k_tokens;
  std::optional<double> cache_creation_input_token_cost_above_200k_tokens;
  std::optional<double> cache_read_input_token_cost_above_200k_tokens;
  std::optional<std::uint64_t> long_context_threshold;
  double fast_multiplier = 1.0;
  double ultrafast_multiplier = 1.0;
  double flex_multiplier = 1.0;
  bool has_cache_read_cost = false;
  bool has_cache_creation_cost = false;

  bool has_any_long_context_rate() const {
    return input_cost_per_token_above_200k_tokens || output_cost_per_token_above_200k_tokens ||
           cache_creation_input_token_cost_above_200k_tokens || cache_read_input_token_cost_above_200k_tokens;
  }
  bool operator==(const Pricing&) const = default;
};

// Explicit prices for a model id; a present field replaces the base value.
struct PricingOverride {
  std::optional<double> input_cost_per_token;
  std::optional<double> output_cost_per_token;
  std::optional<double> cache_creation_input_token_cost;
  std::optional<double> cache_read_input_token_cost;
  std::optional<double> input_cost_per_token_above_200k_tokens;
  std::optional<double> output_cost_per_token_above_200k_tokens;
  std::optional<double> cache_creation_input_token_cost_above_200k_tokens;
  std::optional<double> cache_read_input_token_cost_above_200k_tokens;
  std::optional<std::uint64_t> max_input_tokens;
  std::optional<double> fast_multiplier;
  std::optional<double> flex_multiplier;
  bool operator==(const PricingOverride&) const = default;
};

// Overrides by model id, in byte order of the id.
using PricingOverrides = std::map<std::string, PricingOverride, std::less<>>;

class PricingMap {
 public:
  PricingMap();
  PricingMap(const PricingMap& other);
  PricingMap& operator=(const PricingMap& other);
  PricingMap(PricingMap&&) noexcept;
  PricingMap& operator=(PricingMap&&) noexcept;
  ~PricingMap();

  ExactOnlyKeys exact_only;
  TextMap<Pricing> entries;
  TextMap<PricingOverride> overrides;
  TextMap<std::uint64_t> max_input_tokens;
  TextMap<std::uint64_t> secondary_max_input_tokens;
  bool use_models_dev_pricing = false;
  bool use_embedded_models_dev_pricing = false;
  // The alias table ids resolve through; the process-wide one when unset.
  const ModelAliases* aliases = nullptr;

  // Empties the lookup memo and drops the normalised index; every change
  // to the entries or the exact-only keys is followed by it.
  void clear_find_cache();

  // Lookups; every answer is a copy.
  std::optional<Pricing> find(std::string_view model) const;
  std::optional<Pricing> find_at(std::string_view model, TimestampMs at) const;
  std::optional<Pricing> find_entry_or_alias_with_fallback(std::string_view id, bool no_fuzzy,
                                                           const PricingMap* fallback) const;
  std::optional<Pricing> find_entry_with_fallback(std::string_view id, bool no_fuzzy,
                                                  const PricingMap* fallback) const;
  std::optional<Pricing> find_exact_normalized(std::string_view id) const;
  std::optional<Pricing> find_exact_with_fallback(std::string_view id) const;
  bool allows_fuzzy_lookup_with_fallbacks(std::string_view model, std::string_view resolved,
                                          const PricingMap* embedded, const PricingMap* live) const;

  // Overrides, applied in dependency order.
  void apply_override(const std::string& model, const PricingOverride& override_, const SpeedSets& sets);
  void apply_overrides(const PricingOverrides& overrides_, const SpeedSets& sets);

  // Assembly from the embedded price data.
  static PricingMap load_embedded();
  std::size_t load_json_with_overrides(std::string_view text, const SpeedSets& sets);
  void fill_long_context_rates_from_models_dev();

  // Built-in rows.
  void put_builtin_entry(const std::string& id, const Pricing& pricing);
  void put_builtin_glm(const std::string& id, const Pricing& pricing);
  void put_builtin_pricing(const SpeedSets& sets);

  std::string resolve(std::string_view model) const;
  const ModelAliases& alias_table() const;

  // How many answers the memo holds (for callers that watch its growth).
  std::size_t memo_size() const;

 private:
  struct Memo;
  std::unique_ptr<Memo> memo_;
  const TextMap<std::optional<std::string>>& normalized_index() const;
  std::optional<Pricing> entry(std::string_view key) const;
};

// Fuzzy matching of price keys against model ids.
bool contains_pricing_key(std::string_view haystack, std::string_view needle);
bool pricing_key_matches(std::string_view key, std::string_view id, std::string_view id_dash);
std::optional<std::string_view> deepseek_v4_model_identity(std::string_view id);

// Where an override's id leads, and the sort key that orders overrides.
std::optional<std::string> override_dependency(std::string_view model, const TextSet& names,
                                               const ModelAliases& aliases);
std::pair<bool, std::size_t> override_application_order(std::string_view model, const TextSet& names,
                                                        const ModelAliases& aliases);

// The number of tokens above which a model's long-context rates apply.
std::uint64_t long_context_split_threshold(std::string_view model);

}  // namespace meterra
