#include <gtest/gtest.h>

#include "meterra/pricing.hpp"

namespace meterra {
namespace {

using Table = std::map<std::string, std::string, std::less<>>;

TEST(ModelAliasesParse, ListAndJsonForms) {
  struct Case {
    const char* text;
    Table expected;
  };
  const Case cases[] = {
      {"opus=claude-opus-4-5, sonnet = claude-sonnet-4-5;haiku=claude-haiku-4-5",
       {{"opus", "claude-opus-4-5"}, {"sonnet", "claude-sonnet-4-5"}, {"haiku", "claude-haiku-4-5"}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"=x,x=,x", {}},
      {R"({"opus":"claude-opus-4-5"})", {{"opus", "claude-opus-4-5"}}},
      {R"( {"opus":"claude-opus-4-5","n":1} )", {}},
      {"{a=b, c=d}", {{"a", "b"}, {"c", "d"}}},
      {"x=1\nx=2", {{"x", "2"}}},
      {R"({" spaced ":"", "k":"v"})", {{" spaced ", ""}, {"k", "v"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ModelAliases::parse(c.text).table(), c.expected) << c.text;
}

TEST(ModelAliasesResolve, OneStepWithFastSuffix) {
  ModelAliases aliases = ModelAliases::parse("opus=claude-opus-4-6,a=b,b=c,empty= ");
  EXPECT_EQ(aliases.resolve("opus"), "claude-opus-4-6");
  EXPECT_EQ(aliases.resolve("opus-fast"), "claude-opus-4-6-fast");
  EXPECT_EQ(aliases.resolve("claude-opus-4-6"), "claude-opus-4-6");
  EXPECT_EQ(aliases.resolve("a"), "b");
  EXPECT_EQ(aliases.resolve(" opus"), " opus");
  EXPECT_EQ(aliases.resolve("-fast"), "-fast");
  EXPECT_EQ(ModelAliases().resolve("anything"), "anything");
}

TEST(OverrideOrder, DependenciesAndLoops) {
  ModelAliases none;
  TextSet k3{"k3", "moonshot/k3"};
  EXPECT_EQ(override_application_order("k3", k3, none), std::make_pair(false, std::size_t{0}));
  EXPECT_EQ(override_application_order("moonshot/k3", k3, none), std::make_pair(false, std::size_t{0}));

  TextSet ab{"a", "b"};
  ModelAliases b_to_a = ModelAliases::parse("b=a");
  EXPECT_EQ(override_application_order("b", ab, b_to_a), std::make_pair(false, std::size_t{1}));
  EXPECT_EQ(override_application_order("a", ab, b_to_a), std::make_pair(false, std::size_t{0}));

  ModelAliases loop = ModelAliases::parse("a=b,b=a");
  EXPECT_EQ(override_application_order("a", ab, loop), std::make_pair(true, std::size_t{0}));
  EXPECT_EQ(override_application_order("b", ab, loop), std::make_pair(true, std::size_t{0}));

  TextSet builtin{"gpt-5.6", "gpt-5.6-sol"};
  EXPECT_EQ(override_dependency("gpt-5.6", builtin, none), "gpt-5.6-sol");
}

class OverrideApply : public ::testing::Test {
 protected:
  SpeedSets sets = SpeedSets::load_embedded();
  PricingMap map;

  static Pricing derived_base() {
    Pricing p;
    p.input_cost_per_token = 1e-06;
    p.output_cost_per_token = 2e-06;
    p.cache_creation_input_token_cost = 1.25e-06;
    p.cache_read_input_token_cost = 1e-07;
    p.cache_read_input_token_cost_above_200k_tokens = 2e-07;
    return p;
  }
};

TEST_F(OverrideApply, InputChangeRescalesDerivedCacheRates) {
  map.entries["m"] = derived_base();
  PricingOverride o;
  o.input_cost_per_token = 2e-06;
  map.apply_override("m", o, sets);
  const Pricing& p = map.entries.at("m");
  EXPECT_DOUBLE_EQ(p.input_cost_per_token, 2e-06);
  EXPECT_DOUBLE_EQ(p.cache_creation_input_token_cost, 2.5e-06);
  EXPECT_DOUBLE_EQ(p.cache_read_input_token_cost, 2e-07);
  EXPECT_DOUBLE_EQ(*p.cache_read_input_token_cost_above_200k_tokens, 4e-07);
  EXPECT_FALSE(p.cache_creation_input_token_cost_above_200k_tokens);
  EXPECT_EQ(map.overrides.at("m"), o);
}

TEST_F(OverrideApply, SourceCacheRatesStay) {
  Pricing base = derived_base();
  base.has_cache_read_cost = true;
  map.entries["m"] = base;
  PricingOverride o;
  o.input_cost_per_token = 2e-06;
  map.apply_override("m", o, sets);
  EXPECT_DOUBLE_EQ(map.entries.at("m").cache_creation_input_token_cost, 1.25e-06);
  EXPECT_DOUBLE_EQ(map.entries.at("m").cache_read_input_token_cost, 1e-07);
}

TEST_F(OverrideApply, UnknownIdStartsFromZerosAndSetMultipliers) {
  PricingOverride o;
  o.input_cost_per_token = 3e-06;
  o.output_cost_per_token = 1.5e-05;
  o.max_input_tokens = 128000;
  map.apply_override("gpt-6.1-sol", o, sets);
  const Pricing& p = map.entries.at("gpt-6.1-sol");
  EXPECT_EQ(p.cache_creation_input_token_cost, 0.0);
  EXPECT_EQ(p.cache_read_input_token_cost, 0.0);
  EXPECT_FALSE(p.has_cache_read_cost || p.has_cache_creation_cost);
  EXPECT_EQ(p.fast_multiplier, 2.0);
  EXPECT_EQ(p.ultrafast_multiplier, 6.0);
  EXPECT_EQ(p.flex_multiplier, 0.5);
  EXPECT_EQ(map.max_input_tokens.at("gpt-6.1-sol"), 128000u);
  EXPECT_EQ(map.max_input_tokens.size(), 1u);

  map.apply_override("brand-new", o, sets);
  EXPECT_EQ(map.entries.at("brand-new").fast_multiplier, 1.0);
}

TEST_F(OverrideApply, LaterOverrideBuildsOnTheOneItDependsOn) {
  ModelAliases b_to_a = ModelAliases::parse("b=a");
  map.aliases = &b_to_a;
  map.entries["a"] = derived_base();
  PricingOverride for_a, for_b;
  for_a.output_cost_per_token = 9e-06;
  for_b.input_cost_per_token = 4e-06;
  map.apply_overrides(PricingOverrides{{"a", for_a}, {"b", for_b}}, sets);
  const Pricing& b = map.entries.at("b");
  EXPECT_DOUBLE_EQ(b.output_cost_per_token, 9e-06);  // from a's overridden record
  EXPECT_DOUBLE_EQ(b.input_cost_per_token, 4e-06);
  EXPECT_DOUBLE_EQ(b.cache_read_input_token_cost, 4e-07);
}

}  // namespace
}  // namespace meterra
