#include "meterra/cost.hpp"

#include <limits>

namespace meterra {

namespace {

constexpr std::uint64_t SPLIT_TOKENS = 200'000;

struct Classes {
  std::uint64_t in, out, w5, w1, rd;
};

Classes classes_of(const TokenUsageRaw& u) {
  Classes c{u.input_tokens, u.output_tokens, u.cache_creation_input_tokens, 0, u.cache_read_input_tokens};
  if (u.cache_creation) {
    c.w5 = u.cache_creation->ephemeral_5m_input_tokens;
    c.w1 = u.cache_creation->ephemeral_1h_input_tokens;
  }
  return c;
}

double tiered(std::uint64_t tokens, double base, const std::optional<double>& above) {
  if (tokens == 0) return 0.0;
  if (tokens > SPLIT_TOKENS && above)
    return double(SPLIT_TOKENS) * base + double(tokens - SPLIT_TOKENS) * *above;
  return double(tokens) * base;
}

std::optional<double> doubled(const std::optional<double>& rate) {
  if (!rate) return std::nullopt;
  return 2.0 * *rate;
}

}  // namespace

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out;
  if (__builtin_add_overflow(a, b, &out)) return std::numeric_limits<std::uint64_t>::max();
  return out;
}

double calculate_cost_from_pricing(const TokenUsageRaw& usage, const Pricing& p) {
  Classes c = classes_of(usage);
  double one_hour_base = 2.0 * p.input_cost_per_token;
  std::optional<double> one_hour_above = doubled(p.input_cost_per_token_above_200k_tokens);
  double input, output, w5, w1, rd;
  if (p.long_context_threshold) {
    std::uint64_t total = saturating_add(saturating_add(saturating_add(c.in, c.rd), c.w5), c.w1);
    bool long_request = total > *p.long_context_threshold;
    auto whole = [&](std::uint64_t tokens, double base, const std::optional<double>& above) {
      return double(tokens) * ((long_request && above) ? *above : base);
    };
    input = whole(c.in, p.input_cost_per_token, p.input_cost_per_token_above_200k_tokens);
    output = whole(c.out, p.output_cost_per_token, p.output_cost_per_token_above_200k_tokens);
    w5 = whole(c.w5, p.cache_creation_input_token_cost, p.cache_creation_input_token_cost_above_200k_tokens);
    w1 = whole(c.w1, one_hour_base, one_hour_above);
    rd = whole(c.rd, p.cache_read_input_token_cost, p.cache_read_input_token_cost_above_200k_tokens);
  } else {
    input = tiered(c.in, p.input_cost_per_token, p.input_cost_per_token_above_200k_tokens);
    output = tiered(c.out, p.output_cost_per_token, p.output_cost_per_token_above_200k_tokens);
    w5 = tiered(c.w5, p.cache_creation_input_token_cost, p.cache_creation_input_token_cost_above_200k_tokens);
    w1 = tiered(c.w1, one_hour_base, one_hour_above);
    rd = tiered(c.rd, p.cache_read_input_token_cost, p.cache_read_input_token_cost_above_200k_tokens);
  }
  return (((input + output) + w5) + w1) + rd;
}

double calculate_cost_for_usage_at(const std::optional<std::string_view>& model, const TokenUsageRaw& usage,
                                   std::optional<double> recorded_cost, std::optional<TimestampMs> at, CostMode mode,
                                   const PricingMap* map) {
  switch (mode) {
    case CostMode::PreferRecorded:
      if (recorded_cost) return *recorded_cost;
      break;
    case CostMode::RecordedOnly:
      return recorded_cost.value_or(0.0);
    case CostMode::Calculate:
      break;
  }
  if (!model || !map) return 0.0;
  auto pricing = at ? map->find_at(*model, *at) : map->find(*model);
  if (!pricing) return 0.0;
  double cost = calculate_cost_from_pricing(usage, *pricing);
  return usage.speed == Speed::Fast ? cost * pricing->fast_multiplier : cost;
}

double calculate_cost(const UsageEntry& entry, CostMode mode, const PricingMap* map) {
  std::optional<std::string_view> model;
  if (entry.message.model) model = *entry.message.model;
  return calculate_cost_for_usage_at(model, entry.message.usage, entry.cost_usd, parse_ts_timestamp(entry.timestamp),
                                     mode, map);
}

std::optional<std::string> missing_pricing_model_for_usage(const std::optional<std::string_view>& model,
                                                           const TokenUsageRaw& usage, bool has_recorded_cost,
                                                           CostMode mode, const PricingMap* map) {
  if ((mode == CostMode::PreferRecorded && has_recorded_cost) || mode == CostMode::RecordedOnly) return std::nullopt;
  std::uint64_t writes = usage.cache_creation
                             ? saturating_add(usage.cache_creation->ephemeral_5m_input_tokens,
                                              usage.cache_creation->ephemeral_1h_input_tokens)
                             : usage.cache_creation_input_tokens;
  std::uint64_t total = saturating_add(saturating_add(saturating_add(usage.input_tokens, usage.output_tokens), writes),
                                       usage.cache_read_input_tokens);
  return missing_pricing_model_for_token_total(model, total, map);
}

std::optional<std::string> missing_pricing_model_for_token_total(const std::optional<std::string_view>& model,
                                                                 std::uint64_t total_tokens, const PricingMap* map) {
  if (total_tokens == 0 || !model || !map) return std::nullopt;
  if (map->find(*model)) return std::nullopt;
  return map->resolve(*model);
}

}  // namespace meterra
