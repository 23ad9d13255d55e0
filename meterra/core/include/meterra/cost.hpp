#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "meterra/pricing.hpp"
#include "meterra/types.hpp"

namespace meterra {

// How a cost that the agent recorded itself is treated.
enum class CostMode : std::uint8_t { PreferRecorded = 0, Calculate = 1, RecordedOnly = 2 };

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b);

double calculate_cost_from_pricing(const TokenUsageRaw& usage, const Pricing& pricing);

double calculate_cost_for_usage_at(const std::optional<std::string_view>& model, const TokenUsageRaw& usage,
                                   std::optional<double> recorded_cost, std::optional<TimestampMs> at, CostMode mode,
                                   const PricingMap* map);

double calculate_cost(const UsageEntry& entry, CostMode mode, const PricingMap* map);

std::optional<std::string> missing_pricing_model_for_usage(const std::optional<std::string_view>& model,
                                                           const TokenUsageRaw& usage, bool has_recorded_cost,
                                                           CostMode mode, const PricingMap* map);

std::optional<std::string> missing_pricing_model_for_token_total(const std::optional<std::string_view>& model,
                                                                 std::uint64_t total_tokens, const PricingMap* map);

}  // namespace meterra
