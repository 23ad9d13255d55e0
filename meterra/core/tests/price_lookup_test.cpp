#include <gtest/gtest.h>

#include "meterra/models_dev.hpp"
#include "meterra/pricing.hpp"
#include "meterra/snapshots.hpp"

namespace meterra {
namespace {

Pricing rate(double input) {
  Pricing p;
  p.input_cost_per_token = input;
  p.output_cost_per_token = input * 2;
  return p;
}

PricingMap map_of(std::initializer_list<std::pair<const char*, double>> keys) {
  PricingMap map;
  for (auto [k, v] : keys) map.entries[k] = rate(v);
  return map;
}

TEST(ContainsPricingKey, BoundedOccurrences) {
  struct Case {
    const char* haystack;
    const char* needle;
    bool expected;
  };
  const Case cases[] = {
      {"claude-sonnet-4-20250514", "claude-sonnet-4", true},
      {"claude-sonnet-4-5", "claude-sonnet-4", false},
      {"gpt-5.1", "gpt-5", false},
      {"o3-2025-04-16", "o3", false},
      {"gpt-5-mini", "gpt-5", true},
      {"gpt-5x", "gpt-5", false},
      {"anthropic/claude-opus-4-5", "claude-opus-4-5", true},
      {"xgpt-5", "gpt-5", false},
      {"gpt-5-", "gpt-5", true},
      {"gpt-5-20250101x", "gpt-5", false},
      {"gpt-5-20250101.1", "gpt-5", true},
      {"gpt-5x gpt-5", "gpt-5", true},
      {"a", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(contains_pricing_key(c.haystack, c.needle), c.expected) << c.haystack << " / " << c.needle;
  EXPECT_TRUE(pricing_key_matches("claude-opus-4-5", "anthropic/claude-opus-4.5", "anthropic/claude-opus-4-5"));
}

TEST(FindTest, FuzzyPrefersLongestThenSmallestKey) {
  ModelAliases none;
  PricingMap map = map_of({{"gpt-5", 1}, {"gpt-5-codex", 2}, {"claude-sonnet-4", 3}, {"o3", 4}});
  map.aliases = &none;
  EXPECT_EQ(map.find("openai/gpt-5-codex-high")->input_cost_per_token, 2);
  EXPECT_EQ(map.find("gpt-5-mini")->input_cost_per_token, 1);
  EXPECT_EQ(map.find("claude-sonnet-4-20250514")->input_cost_per_token, 3);
  EXPECT_FALSE(map.find("claude-sonnet-4-5"));
  EXPECT_FALSE(map.find("gpt-5.1"));
  EXPECT_FALSE(map.find("o3-2025-04-16"));

  PricingMap tie = map_of({{"abc-model", 1}, {"abd-model", 2}});
  tie.aliases = &none;
  EXPECT_EQ(tie.find("abd-model/abc-model-x")->input_cost_per_token, 1);
}

TEST(FindTest, BuiltinAliasOnlyWhenIdIsNoKey) {
  ModelAliases none;
  PricingMap map = map_of({{"gpt-5.6-sol", 5}});
  map.aliases = &none;
  EXPECT_EQ(map.find("gpt-5.6")->input_cost_per_token, 5);
  map.entries["gpt-5.6"] = rate(7);
  map.clear_find_cache();
  EXPECT_EQ(map.find("gpt-5.6")->input_cost_per_token, 7);
}

TEST(FindTest, ExactOnlyKeysAreNeverApproximated) {
  ModelAliases none;
  PricingMap map = map_of({{"gpt-5", 1}, {"gpt-5-4", 2}});
  map.aliases = &none;
  map.exact_only.insert("gpt-5-4");
  EXPECT_EQ(map.find("gpt-5.4")->input_cost_per_token, 2);   // the spelling names one key
  EXPECT_FALSE(map.find("gpt-5-4-mini"));                      // exact-only keys are no fuzzy candidates
  map.exact_only.insert("gpt-5.4");
  map.clear_find_cache();
  EXPECT_FALSE(map.find("gpt-5@4"));                           // ambiguous spelling, no fuzzy either
}

TEST(FindTest, ResolvedAliasIsTriedAfterTheId) {
  ModelAliases aliases = ModelAliases::parse("opus=claude-opus-4-6");
  PricingMap map = map_of({{"claude-opus-4-6", 6}});
  map.aliases = &aliases;
  EXPECT_EQ(map.find("opus")->input_cost_per_token, 6);
  EXPECT_EQ(map.find("opus-fast")->input_cost_per_token, 6);
}

TEST(FindTest, MemoRemembersMissesUntilCleared) {
  ModelAliases none;
  PricingMap map;
  map.aliases = &none;
  EXPECT_FALSE(map.find("later-model"));
  map.entries["later-model"] = rate(1);
  EXPECT_FALSE(map.find("later-model"));
  map.clear_find_cache();
  EXPECT_TRUE(map.find("later-model"));
  EXPECT_EQ(map.memo_size(), 1u);
}

TEST(FindTest, OverrideAfterLookupIsSeen) {
  ModelAliases none;
  PricingMap map = map_of({{"m", 1}});
  map.aliases = &none;
  EXPECT_EQ(map.find("m")->input_cost_per_token, 1);
  PricingOverride o;
  o.input_cost_per_token = 3;
  map.apply_override("m", o, SpeedSets::load_embedded());
  map.clear_find_cache();
  EXPECT_EQ(map.find("m")->input_cost_per_token, 3);
}

TEST(FindTest, EmbeddedCatalogueIsTheFallback) {
  usage_meterra::install_snapshots();
  ModelAliases none;
  PricingMap map;
  map.aliases = &none;
  EXPECT_FALSE(map.find("gpt-5.4"));
  map.use_embedded_models_dev_pricing = true;
  map.clear_find_cache();
  auto p = map.find("gpt-5.4");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->long_context_threshold, 272000u);
  // The catalogue marks gpt-5.4 exact-only: another spelling finds that
  // entry and never a fuzzy match in the searched map.
  map.entries["gpt-5"] = rate(1);
  map.clear_find_cache();
  auto spelled = map.find("gpt-5-4");
  ASSERT_TRUE(spelled);
  EXPECT_EQ(spelled->long_context_threshold, 272000u);
  EXPECT_TRUE(map.find_exact_with_fallback("gpt-5-4"));
}

TEST(FindExact, NormalisedIndexSkipsSharedSpellings) {
  PricingMap map = map_of({{"a.1", 1}, {"b.1", 2}, {"b@1", 3}});
  EXPECT_EQ(map.find_exact_normalized("a-1")->input_cost_per_token, 1);
  EXPECT_FALSE(map.find_exact_normalized("b-1"));
  EXPECT_FALSE(map.find_exact_normalized("a-1-x"));
  map.entries.erase("b@1");
  map.clear_find_cache();
  EXPECT_EQ(map.find_exact_normalized("b-1")->input_cost_per_token, 2);
}

TEST(FindAt, DeepSeekTimeOfUse) {
  ModelAliases none;
  PricingMap map = map_of({{"deepseek-v4-pro", 1}});
  map.aliases = &none;
  constexpr TimestampMs SWITCH = 1'786'896'000'000;
  auto input_at = [&](TimestampMs at) { return map.find_at("deepseek-v4-pro", at)->input_cost_per_token; };
  EXPECT_EQ(input_at(SWITCH - 1), 4.35e-07);
  EXPECT_EQ(input_at(SWITCH), 6.6e-07);                  // Sunday: off-peak
  EXPECT_EQ(input_at(SWITCH + 9 * 3'600'000), 1.32e-06);  // Monday 01:00 UTC: peak
  auto p = map.find_at("deepseek-v4-pro", SWITCH - 1);
  EXPECT_EQ(p->cache_creation_input_token_cost, 4.35e-07);
  EXPECT_EQ(p->cache_read_input_token_cost_above_200k_tokens, 3.625e-09);
  EXPECT_TRUE(p->has_cache_read_cost && p->has_cache_creation_cost);

  PricingOverride o;
  o.input_cost_per_token = 9e-06;
  map.apply_override("deepseek-v4-pro", o, SpeedSets::load_embedded());
  map.clear_find_cache();
  EXPECT_EQ(input_at(SWITCH + 9 * 3'600'000), 9e-06);

  EXPECT_FALSE(map.find_at("deepseek-v4-flash", SWITCH));
  EXPECT_EQ(deepseek_v4_model_identity("deepseek.v4.flash"), "deepseek-v4-flash");
  EXPECT_FALSE(deepseek_v4_model_identity("DeepSeek-v4-pro"));
  EXPECT_FALSE(deepseek_v4_model_identity("deepseek/deepseek-v4-pro"));
}

}  // namespace
}  // namespace meterra
