#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meterra/pricing.hpp"
#include "meterra/result.hpp"
#include "meterra/shared_args.hpp"
#include "meterra/types.hpp"

namespace meterra::grok {

struct GrokSessionFiles {
  std::filesystem::path updates;
  std::optional<std::filesystem::path> summary;
};

struct GrokModelUsage {
  std::uint64_t inputTokens = 0;
  std::uint64_t outputTokens = 0;
  std::uint64_t cachedReadTokens = 0;
  std::uint64_t cacheCreationTokens = 0;
  std::uint64_t reasoningTokens = 0;
  std::uint64_t totalTokens = 0;
  std::uint64_t costUsdTicks = 0;
};

struct UsageRow {
  std::string model;
  GrokModelUsage usage;
};

// The Grok home's session logs (GROK_HOME, else ~/.grok).
std::optional<std::filesystem::path> grok_root();
std::vector<GrokSessionFiles> discover_session_files(const std::filesystem::path& root);

Result<std::vector<LoadedEntry>> parse_session_files(const GrokSessionFiles& files, const std::optional<TimeZone>& zone,
                                                     CostMode cost_mode, const PricingMap& pricing);
std::vector<std::string> pricing_candidates(std::string_view model);

struct RowPrice {
  double cost = 0.0;
  std::optional<double> reported_cost;
  std::optional<std::string> unpriced_model;
};
RowPrice price_row(const std::string& model, const TokenUsageRaw& tokens, std::uint64_t ticks, TimestampMs at,
                   CostMode cost_mode, const PricingMap& pricing);

// Every session's entries, one per counted model use, in time order.
Result<std::vector<LoadedEntry>> load_entries(const SharedArgs& shared, const PricingMap* pricing = nullptr);

}  // namespace meterra::grok
