#include <gtest/gtest.h>

#include "meterra/cost.hpp"

namespace meterra {
namespace {

Pricing opus() {
  Pricing p;
  p.input_cost_per_token = 5e-06;
  p.output_cost_per_token = 2.5e-05;
  p.cache_creation_input_token_cost = 6.25e-06;
  p.cache_read_input_token_cost = 5e-07;
  p.fast_multiplier = 6.0;
  return p;
}

TokenUsageRaw usage(std::uint64_t in, std::uint64_t out, std::uint64_t writes = 0, std::uint64_t reads = 0) {
  TokenUsageRaw u;
  u.input_tokens = in;
  u.output_tokens = out;
  u.cache_creation_input_tokens = writes;
  u.cache_read_input_tokens = reads;
  return u;
}

TEST(CostFromPricing, TokenClasses) {
  EXPECT_DOUBLE_EQ(calculate_cost_from_pricing(usage(1000, 500), opus()), 0.0175);
  EXPECT_DOUBLE_EQ(calculate_cost_from_pricing(usage(0, 0, 1000), opus()), 0.00625);
  TokenUsageRaw one_hour = usage(0, 0, 1000);
  one_hour.cache_creation = CacheCreationRaw{0, 1000};
  EXPECT_DOUBLE_EQ(calculate_cost_from_pricing(one_hour, opus()), 0.01);
  TokenUsageRaw five_min = usage(0, 0, 77);
  five_min.cache_creation = CacheCreationRaw{1000, 0};
  EXPECT_DOUBLE_EQ(calculate_cost_from_pricing(five_min, opus()), 0.00625);
  EXPECT_DOUBLE_EQ(calculate_cost_from_pricing(usage(0, 0, 0, 1000), opus()), 0.0005);
}

TEST(CostFromPricing, EachClassSplitsAt200k) {
  Pricing p = opus();
  EXPECT_DOUBLE_EQ(calculate_cost_from_pricing(usage(300000, 0), p), 1.5);
  p.input_cost_per_token_above_200k_tokens = 1e-05;
  EXPECT_DOUBLE_EQ(calculate_cost_from_pricing(usage(300000, 0), p), 2.0);
  EXPECT_DOUBLE_EQ(calculate_cost_from_pricing(usage(200000, 0), p), 1.0);
  TokenUsageRaw one_hour = usage(0, 0);
  one_hour.cache_creation = CacheCreationRaw{0, 300000};
  EXPECT_DOUBLE_EQ(calculate_cost_from_pricing(one_hour, p), 200000 * 1e-05 + 100000 * 2e-05);
}

TEST(CostFromPricing, ThresholdMovesTheWholeRequest) {
  Pricing p = opus();
  p.long_context_threshold = 272000;
  p.input_cost_per_token_above_200k_tokens = 1e-05;
  p.output_cost_per_token_above_200k_tokens = 3.75e-05;
  p.cache_creation_input_token_cost_above_200k_tokens = 1.25e-05;
  p.cache_read_input_token_cost_above_200k_tokens = 1e-06;
  TokenUsageRaw over = usage(100000, 1000, 72001, 100000);
  EXPECT_DOUBLE_EQ(calculate_cost_from_pricing(over, p),
                   100000 * 1e-05 + 1000 * 3.75e-05 + 72001 * 1.25e-05 + 100000 * 1e-06);
  TokenUsageRaw at = usage(100000, 1000, 72000, 100000);
  EXPECT_DOUBLE_EQ(calculate_cost_from_pricing(at, p),
                   100000 * 5e-06 + 1000 * 2.5e-05 + 72000 * 6.25e-06 + 100000 * 5e-07);
}

class CostForUsage : public ::testing::Test {
 protected:
  void SetUp() override {
    map.aliases = &aliases;
    map.entries["claude-opus-4-6"] = opus();
  }
  ModelAliases aliases = ModelAliases::parse("opus=claude-opus-4-6,ghost=ghost-model-9");
  PricingMap map;
};

TEST_F(CostForUsage, ModesDecideAboutRecordedCost) {
  auto u = usage(1000, 500);
  std::string_view model = "claude-opus-4-6";
  EXPECT_EQ(calculate_cost_for_usage_at(model, u, 0.42, std::nullopt, CostMode::PreferRecorded, &map), 0.42);
  EXPECT_DOUBLE_EQ(calculate_cost_for_usage_at(model, u, 0.42, std::nullopt, CostMode::Calculate, &map), 0.0175);
  EXPECT_EQ(calculate_cost_for_usage_at(model, u, std::nullopt, std::nullopt, CostMode::RecordedOnly, &map), 0.0);
  EXPECT_FALSE(missing_pricing_model_for_usage("nothing", u, false, CostMode::RecordedOnly, &map));
  EXPECT_EQ(calculate_cost_for_usage_at(std::nullopt, u, std::nullopt, std::nullopt, CostMode::Calculate, &map), 0.0);
  EXPECT_EQ(calculate_cost_for_usage_at(model, u, std::nullopt, std::nullopt, CostMode::Calculate, nullptr), 0.0);
}

TEST_F(CostForUsage, FastSpeedAppliesTheMultiplier) {
  auto u = usage(1000, 500);
  u.speed = Speed::Fast;
  EXPECT_DOUBLE_EQ(calculate_cost_for_usage_at("opus", u, std::nullopt, std::nullopt, CostMode::Calculate, &map),
                   0.0175 * 6.0);
  u.speed = Speed::Standard;
  EXPECT_DOUBLE_EQ(calculate_cost_for_usage_at("opus", u, std::nullopt, std::nullopt, CostMode::Calculate, &map),
                   0.0175);
}

TEST_F(CostForUsage, MissingModelsAreNamedByTheirTarget) {
  auto u = usage(10, 0);
  EXPECT_EQ(calculate_cost_for_usage_at("ghost", u, std::nullopt, std::nullopt, CostMode::Calculate, &map), 0.0);
  EXPECT_EQ(missing_pricing_model_for_usage("ghost", u, false, CostMode::Calculate, &map), "ghost-model-9");
  EXPECT_EQ(missing_pricing_model_for_usage("ghost", u, false, CostMode::PreferRecorded, &map), "ghost-model-9");
  EXPECT_FALSE(missing_pricing_model_for_usage("ghost", u, true, CostMode::PreferRecorded, &map));
  EXPECT_FALSE(missing_pricing_model_for_usage("ghost", usage(0, 0), false, CostMode::Calculate, &map));
  EXPECT_FALSE(missing_pricing_model_for_usage("opus", u, false, CostMode::Calculate, &map));
  EXPECT_EQ(missing_pricing_model_for_token_total("ghost", UINT64_MAX, &map), "ghost-model-9");
}

TEST_F(CostForUsage, WholeLogLineUsesItsTimestamp) {
  map.entries["deepseek-v4-flash"] = opus();
  auto line = read_usage_entry(R"({"timestamp":"2026-08-17T02:00:00Z","message":{"model":"deepseek-v4-flash",
    "usage":{"input_tokens":1000000,"output_tokens":0}}})");
  ASSERT_TRUE(line.ok());
  EXPECT_DOUBLE_EQ(calculate_cost(line.value(), CostMode::Calculate, &map), 4.4e-07 * 1e6);  // Monday peak
  line.value().timestamp = "not a time";
  EXPECT_DOUBLE_EQ(calculate_cost(line.value(), CostMode::Calculate, &map), 5.0);
}

TEST(SaturatingAdd, StopsAtTheTop) {
  EXPECT_EQ(saturating_add(UINT64_MAX, 1), UINT64_MAX);
  EXPECT_EQ(saturating_add(2, 3), 5u);
}

}  // namespace
}  // namespace meterra
