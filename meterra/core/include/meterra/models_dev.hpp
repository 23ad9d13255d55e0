#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "meterra/pricing.hpp"
#include "meterra/spellings.hpp"
#include "meterra/types.hpp"

namespace meterra {

// Records of the models.dev catalogue; rates in dollars per million tokens.
struct ModelsDevTierBound {
  std::optional<std::string> type;
  std::optional<std::uint64_t> size;
};

struct ModelsDevCostTier {
  std::optional<double> input;
  std::optional<double> output;
  std::optional<double> cache_read;
  std::optional<double> cache_write;
  std::optional<ModelsDevTierBound> tier;
};

struct LongContextRates {
  std::uint64_t threshold = 0;
  std::optional<double> input;
  std::optional<double> output;
  std::optional<double> cache_write;
  std::optional<double> cache_read;
};

struct ModelsDevCost {
  std::optional<double> input;
  std::optional<double> output;
  std::optional<double> cache_read;
  std::optional<double> cache_write;
  std::optional<std::vector<ModelsDevCostTier>> tiers;

  // The "context" tier of the smallest non-zero size, rates per token.
  std::optional<LongContextRates> long_context_tier() const;
};

struct ModelsDevLimit {
  std::optional<std::uint64_t> context;
};

struct ModelsDevModalities {
  std::optional<std::vector<std::string>> input;
  std::optional<std::vector<std::string>> output;
};

struct ModelsDevModel {
  std::optional<std::string> id;
  std::optional<ModelsDevCost> cost;
  std::optional<ModelsDevLimit> limit;
  std::optional<ModelsDevModalities> modalities;
  std::optional<bool> exact_only;
};

using ModelsDevModels = TextMap<ModelsDevModel>;

struct ModelsDevProvider {
  std::optional<std::string> id;
  ModelsDevModels models;
};

struct ModelsDevProviders {
  TextMap<ModelsDevProvider> providers;
};
using ModelsDevDocument = std::variant<ModelsDevProviders, ModelsDevModels>;

std::optional<ModelsDevDocument> parse_models_dev_json(std::string_view text);

// Lower case with '.' and '@' as '-', when the id has one of them or an
// ASCII capital; else the id unchanged.
std::string normalized_models_dev_model_id(std::string_view id);

// The provider ranks and model-id classes that steer the catalogue merge.
struct ModelsDevCatalogRules {
  TextSet owners;
  TextSet platforms;
  TextSet authored_model_ids;
  TextSet asset_priced_model_ids;
  std::vector<std::string> normalized_authored_ids;

  std::uint8_t rank(std::string_view provider_id) const;
  bool is_asset_priced(std::string_view normalized_id) const;
  bool is_authored(std::string_view normalized_id) const;
  bool extends_authored_id(std::string_view normalized_id) const;
};

// Reads a rules document; the error text is the reader's.
Result<ModelsDevCatalogRules, JsonError> parse_models_dev_catalog_rules(std::string_view text);
// The process-wide rules from the embedded snapshot.
const ModelsDevCatalogRules& models_dev_catalog_rules();

// Which listing currently prices one normalised model id during a load.
struct ModelsDevClaimSlot {
  std::string model_id;
  std::string provider_id;
  std::string source_key;
  bool has_long_context = false;
  bool has_cache_read = false;
  bool has_cache_write = false;
  bool has_context_limit = false;
  std::uint8_t rank = 3;
};
using ModelsDevClaims = TextMap<ModelsDevClaimSlot>;

const ModelsDevCost* models_dev_usable_cost(std::string_view key, const ModelsDevModel& model,
                                            const ModelsDevCatalogRules& rules);

std::optional<std::size_t> load_models_dev_json_missing(PricingMap& map, std::string_view text);
std::size_t load_models_dev_models(PricingMap& map, const ModelsDevModels& models, const std::string& provider_id,
                                   std::uint8_t rank, bool infer_exact_only, const SpeedSets& multipliers,
                                   ModelsDevClaims& claims);

// The map built from the embedded catalogue alone, once per process.
const PricingMap& embedded_models_dev_pricing();
// The live catalogue's map; this build cannot fetch it, so it stays absent.
const PricingMap* models_dev_pricing();
// Offers a live map; the first one stored wins. True when this one was kept.
bool offer_live_models_dev_pricing(PricingMap map);

}  // namespace meterra
