#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "meterra/cost.hpp"
#include "meterra/models_dev.hpp"
#include "meterra/pricing_assembly.hpp"
#include "meterra/snapshots.hpp"

namespace meterra {
namespace {

TEST(Snapshots, PricingBeforeInstallationStops) {
  if (embedded_snapshots_installed()) GTEST_SKIP() << "another test in this process installed them";
  try {
    PricingMap::load_embedded();
    ADD_FAILURE() << "expected a stop";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "embedded pricing snapshots must be installed with set_embedded_snapshots");
  }
}

TEST(Snapshots, FirstInstallationWinsAndRefreshFails) {
  usage_meterra::install_snapshots();
  static const unsigned char other[] = {1, 2, 3};
  set_embedded_snapshots(EmbeddedSnapshots{other, other, other});
  EXPECT_EQ(installed_snapshots().litellm.data(), compiled_snapshots().litellm.data());
  auto fetched = fetch_json_url("https://example.invalid/api.json");
  ASSERT_FALSE(fetched.ok());
  EXPECT_EQ(fetched.error().message, "no HTTP client installed for pricing refresh");
}

TEST(Snapshots, InflateChecksTheStream) {
  const unsigned char garbage[] = {0xff, 0xff, 0xff, 0xff};
  EXPECT_THROW(inflate_snapshot(garbage), FatalError);
  auto block = compiled_snapshots().litellm;
  EXPECT_THROW(inflate_snapshot(block.first(block.size() / 2)), FatalError);
  std::string text = inflate_snapshot(block);
  EXPECT_EQ(text.front(), '{');
}

TEST(Snapshots, InflatedTextsAreBuiltOnceAcrossThreads) {
  usage_meterra::install_snapshots();
  std::vector<const std::string*> seen(4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { seen[i] = &build_time_models_dev_json(); });
  for (auto& t : threads) t.join();
  for (auto* s : seen) EXPECT_EQ(s, seen[0]);
}

class Assembly : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    usage_meterra::install_snapshots();
    map_ = new PricingMap(PricingMap::load_embedded());
  }
  static void TearDownTestSuite() {
    delete map_;
    map_ = nullptr;
  }
  const PricingMap& map() { return *map_; }
  static PricingMap* map_;
};
PricingMap* Assembly::map_ = nullptr;

TEST_F(Assembly, PriceListRecordsAndTheirDefaults) {
  const Pricing& opus = map().entries.at("claude-opus-4-8");
  EXPECT_EQ(opus.fast_multiplier, 2.0);
  EXPECT_EQ(opus.input_cost_per_token, 5e-06);
  EXPECT_TRUE(opus.has_cache_read_cost && opus.has_cache_creation_cost);
  EXPECT_EQ(map().max_input_tokens.at("claude-opus-4-8"), 1000000u);

  const Pricing& glm = map().entries.at("zai/glm-4.5");
  EXPECT_EQ(glm.input_cost_per_token, 6e-07);
  EXPECT_EQ(glm.output_cost_per_token, 2.2e-06);
  EXPECT_EQ(glm.cache_read_input_token_cost, 1.1e-07);
  EXPECT_EQ(glm.cache_creation_input_token_cost, 0.0);
  EXPECT_TRUE(glm.has_cache_read_cost && glm.has_cache_creation_cost);
}

TEST_F(Assembly, BuiltInRowsByKind) {
  const Pricing& glm = map().entries.at("glm-4.5");
  EXPECT_EQ(glm.input_cost_per_token, 6e-07);
  EXPECT_EQ(glm.cache_read_input_token_cost, 1.1e-07);

  const Pricing& codex = map().entries.at("gpt-5.1-codex");
  EXPECT_EQ(codex.input_cost_per_token, 1.25e-06);
  EXPECT_EQ(codex.cache_creation_input_token_cost, 1.25e-06);
  EXPECT_TRUE(codex.has_cache_creation_cost);
  EXPECT_EQ(codex.fast_multiplier, 1.0);
  EXPECT_EQ(codex.flex_multiplier, 1.0);

  const Pricing& sol = map().entries.at("gpt-5.6-sol");
  EXPECT_EQ(sol.input_cost_per_token, 4e-06);
  EXPECT_EQ(map().secondary_max_input_tokens.at("gpt-5.6-sol"), 1050000u);
  EXPECT_EQ(map().max_input_tokens.at("gpt-5.6-sol"), 922000u);

  const Pricing& grok = map().entries.at("grok-4.3");
  EXPECT_EQ(grok.input_cost_per_token, 1.25e-06);
  EXPECT_FALSE(grok.has_cache_read_cost || grok.has_cache_creation_cost);
  EXPECT_EQ(map().max_input_tokens.at("grok-4.3"), 1000000u);

  const Pricing& sonnet = map().entries.at("claude-sonnet-4");
  EXPECT_EQ(sonnet.input_cost_per_token_above_200k_tokens, 6e-06);
  EXPECT_FALSE(sonnet.long_context_threshold);

  auto free = map().find("zai/glm-4.5-flash");
  ASSERT_TRUE(free);
  TokenUsageRaw u;
  u.input_tokens = 1'000'000;
  u.output_tokens = 1'000'000;
  EXPECT_EQ(calculate_cost_from_pricing(u, *free), 0.0);
}

TEST_F(Assembly, LongContextTierFromTheCatalogue) {
  const Pricing& p = map().entries.at("gpt-5.4");
  EXPECT_EQ(p.long_context_threshold, 272000u);
  EXPECT_DOUBLE_EQ(*p.input_cost_per_token_above_200k_tokens, 5e-06);
  EXPECT_DOUBLE_EQ(*p.output_cost_per_token_above_200k_tokens, 2.25e-05);
  EXPECT_DOUBLE_EQ(*p.cache_read_input_token_cost_above_200k_tokens, 5e-07);
  EXPECT_FALSE(p.cache_creation_input_token_cost_above_200k_tokens);
  EXPECT_EQ(long_context_split_threshold("gpt-5.4-2026-03-05"), 272000u);
  EXPECT_EQ(long_context_split_threshold("claude-opus-4-8"), 200000u);

  PricingMap again = map();
  again.fill_long_context_rates_from_models_dev();
  EXPECT_EQ(again.entries.at("gpt-5.4"), p);
  EXPECT_TRUE(map().use_embedded_models_dev_pricing);
  EXPECT_FALSE(map().use_models_dev_pricing);
}

TEST_F(Assembly, PriceListTextMerge) {
  auto sets = SpeedSets::load_embedded();
  PricingMap m;
  EXPECT_EQ(m.load_json_with_overrides("[]", sets), 0u);
  EXPECT_EQ(m.load_json_with_overrides("not json", sets), 0u);
  EXPECT_TRUE(m.entries.empty());
  EXPECT_EQ(m.load_json_with_overrides(R"({"a":{"i":1e-06,"o":2e-06},"b":{"i":1e-06,"o":2e-06,"cr":0},
    "gpt-5.4":{"i":1,"o":1},"bad":{"i":"x"},"n":null})", sets), 3u);
  const Pricing& a = m.entries.at("a");
  EXPECT_DOUBLE_EQ(a.cache_creation_input_token_cost, 1.25e-06);
  EXPECT_DOUBLE_EQ(a.cache_read_input_token_cost, 1e-07);
  EXPECT_FALSE(a.has_cache_read_cost || a.has_cache_creation_cost);
  EXPECT_EQ(m.entries.at("b").cache_read_input_token_cost, 0.0);
  EXPECT_TRUE(m.entries.at("b").has_cache_read_cost);
  EXPECT_EQ(m.entries.at("gpt-5.4").fast_multiplier, 2.0);
  EXPECT_EQ(m.entries.at("gpt-5.4").flex_multiplier, 0.5);
}

TEST(ControlPlaneMap, CarriesTheProjectionOverrides) {
  const PricingMap& map = usage_meterra::pricing_map();
  EXPECT_EQ(&map, &usage_meterra::pricing_map());
  for (const char* id : {"k3", "moonshot/k3", "kimi/k3"}) {
    auto p = map.find(id);
    ASSERT_TRUE(p) << id;
    EXPECT_EQ(p->input_cost_per_token, 3e-06);
    EXPECT_EQ(p->cache_read_input_token_cost, 3e-07);
    EXPECT_TRUE(p->has_cache_read_cost);
  }
  auto codex = map.find("openai/gpt-5.1-codex");
  ASSERT_TRUE(codex);
  EXPECT_EQ(codex->input_cost_per_token, 1.25e-06);
}

}  // namespace
}  // namespace meterra
