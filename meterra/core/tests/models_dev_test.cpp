#include <gtest/gtest.h>

#include "meterra/models_dev.hpp"
#include "meterra/snapshots.hpp"

namespace meterra {
namespace {

class ModelsDev : public ::testing::Test {
 protected:
  void SetUp() override { usage_meterra::install_snapshots(); }
  SpeedSets sets = SpeedSets::load_embedded();
};

TEST(ModelsDevParse, FormsAndWholeDocumentFailures) {
  auto empty = parse_models_dev_json("{}");
  ASSERT_TRUE(empty && std::holds_alternative<ModelsDevModels>(*empty));
  EXPECT_TRUE(std::get<ModelsDevModels>(*empty).empty());

  for (const char* bad : {
           R"({"a":{"models":{}},"b":{"name":"x"}})",
           R"({"a":{"models":{}},"b":{"models":[]}})",
           R"({"m":{"cost":{"input":"3","output":15}}})",
           R"({"m":{"cost":{"input":3,"output":15},"limit":{"context":-1}}})",
           R"({"m":{"cost":{"input":3,"output":15}}} trailing)",
           R"([1,2])",
           R"({"m":{"cost":{"input":3}}})",
       }) {
    EXPECT_FALSE(parse_models_dev_json(bad)) << bad;
  }

  auto catalogue = parse_models_dev_json(R"({"p":{"models":{"m":{"name":"x","cost":{"input":1,"output":2,
    "tiers":[{"input":2,"output":4,"reasoning":9,"tier":{"type":"context","size":5}}]}}}},
    "q":{"id":"","models":{}}})");
  ASSERT_TRUE(catalogue && std::holds_alternative<ModelsDevProviders>(*catalogue));
  const auto& providers = std::get<ModelsDevProviders>(*catalogue).providers;
  EXPECT_FALSE(providers.at("p").id);
  EXPECT_EQ(providers.at("q").id, "");
}

TEST(ModelsDevParse, NormalisedIds) {
  struct Case {
    const char* id;
    const char* expected;
  };
  const Case cases[] = {{"GPT-4.1", "gpt-4-1"},           {"A.B@C", "a-b-c"},
                        {"model_x", "model_x"},           {"\xC3\x9C" "ber-1", "\xC3\x9C" "ber-1"},
                        {"\xC3\x9C" "ber-1.5", "\xC3\xBC" "ber-1-5"}, {"claude-opus-4-5", "claude-opus-4-5"},
                        {"m@eu", "m-eu"}};
  for (const auto& c : cases) EXPECT_EQ(normalized_models_dev_model_id(c.id), c.expected) << c.id;
}

TEST(ModelsDevParse, LongContextTierChoice) {
  auto cost_of = [](const char* json) {
    auto doc = parse_models_dev_json(json);
    return std::get<ModelsDevModels>(*doc).at("m").cost->long_context_tier();
  };
  EXPECT_FALSE(cost_of(R"({"m":{"cost":{"input":1,"output":2,"tiers":[]}}})"));
  EXPECT_FALSE(cost_of(R"({"m":{"cost":{"input":1,"output":2,"tiers":[
    {"input":2,"tier":{"type":"Context","size":5}},{"input":2,"tier":{"type":"context","size":0}}]}}})"));
  auto tier = cost_of(R"({"m":{"cost":{"input":1,"output":2,"cache_read":0.1,"cache_write":1.25,"tiers":[
    {"input":5,"tier":{"type":"context","size":272000}},
    {"input":6,"output":12,"tier":{"type":"context","size":200000}},
    {"input":7,"tier":{"type":"context","size":200000}}]}}})");
  ASSERT_TRUE(tier);
  EXPECT_EQ(tier->threshold, 200000u);
  EXPECT_DOUBLE_EQ(*tier->input, 6e-06);
  EXPECT_DOUBLE_EQ(*tier->output, 12e-06);
  EXPECT_FALSE(tier->cache_read);
  EXPECT_FALSE(tier->cache_write);
}

TEST_F(ModelsDev, CatalogueRulesOfTheEmbeddedDocument) {
  const auto& rules = models_dev_catalog_rules();
  EXPECT_EQ(rules.rank("openai"), 3);
  EXPECT_EQ(rules.rank("azure"), 2);
  EXPECT_EQ(rules.rank("openrouter"), 1);
  EXPECT_EQ(rules.rank("OpenAI"), 1);
  EXPECT_EQ(rules.owners.size(), 81u);
  EXPECT_EQ(rules.platforms.size(), 5u);
  EXPECT_EQ(rules.asset_priced_model_ids.size(), 59u);
  struct Case {
    const char* id;
    bool authored, extends;
  };
  const Case cases[] = {
      {"claude-opus-4-5", true, false},          {"claude-opus-4-5-20251101", true, true},
      {"claude-opus-4-5-think", false, true},    {"deepseek-r1-x", false, true},
      {"claude-opus-4-5x", false, false},        {"deepseek-r1x", false, false},
      {"gpt-5-6-solar", false, true},            {"gpt-image-1-mini", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rules.is_authored(c.id), c.authored) << c.id;
    EXPECT_EQ(rules.extends_authored_id(c.id), c.extends) << c.id;
  }
  EXPECT_TRUE(rules.is_asset_priced("gpt-image-1"));
  EXPECT_FALSE(rules.is_asset_priced("gpt-image-1-mini"));
}

TEST(ModelsDevRules, DocumentChecks) {
  auto ok = parse_models_dev_catalog_rules(
      R"({"owners":["a","a"],"platforms":["a"],"authoredModelIds":["X.1"],"assetPricedModelIds":[],"authoredModes":{}})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->rank("a"), 3);
  EXPECT_EQ(ok->normalized_authored_ids, std::vector<std::string>{"x-1"});
  auto missing = parse_models_dev_catalog_rules(R"({"owners":[],"platforms":[],"authoredModelIds":[]})");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "missing field `assetPricedModelIds`");
  auto wrong = parse_models_dev_catalog_rules("[1]");
  ASSERT_FALSE(wrong);
  EXPECT_NE(wrong.error().message.find("struct ModelsDevCatalogRules"), std::string::npos);
}

TEST_F(ModelsDev, FlatMapKeepsOneEntryPerNormalisedId) {
  PricingMap map;
  auto count = load_models_dev_json_missing(map, R"({"gpt-4.1":{"cost":{"input":2,"output":8}},
    "GPT-4.1":{"cost":{"input":2,"output":8}}})");
  EXPECT_EQ(count, 1u);
  EXPECT_TRUE(map.entries.count("GPT-4.1"));
  EXPECT_FALSE(map.entries.count("gpt-4.1"));

  PricingMap richer;
  count = load_models_dev_json_missing(richer, R"({"gpt-4.1":{"cost":{"input":2,"output":8,"cache_read":0.5}},
    "GPT-4.1":{"cost":{"input":2,"output":8},"exactOnly":true,"limit":{"context":1000}}})");
  EXPECT_EQ(count, 1u);
  EXPECT_TRUE(richer.entries.count("gpt-4.1"));
  EXPECT_FALSE(richer.entries.count("GPT-4.1"));
  EXPECT_FALSE(richer.exact_only.contains_key("GPT-4.1"));
  EXPECT_FALSE(richer.max_input_tokens.count("GPT-4.1"));
}

TEST_F(ModelsDev, RatesPerTokenAndDerivedCacheRates) {
  PricingMap map;
  ASSERT_TRUE(load_models_dev_json_missing(map, R"({"m-1":{"cost":{"input":3,"output":15}},
    "free":{"cost":{"input":0,"output":-0.0}},"half":{"cost":{"input":0,"output":15}}})"));
  const Pricing& p = map.entries.at("m-1");
  EXPECT_DOUBLE_EQ(p.input_cost_per_token, 0.000003);
  EXPECT_DOUBLE_EQ(p.output_cost_per_token, 0.000015);
  EXPECT_EQ(p.cache_creation_input_token_cost, 0.000003 * 1.25);
  EXPECT_EQ(p.cache_read_input_token_cost, 0.000003 * 0.1);
  EXPECT_FALSE(p.has_cache_read_cost || p.has_cache_creation_cost);
  EXPECT_FALSE(map.exact_only.contains_key("m-1"));
  EXPECT_FALSE(map.entries.count("free"));
  EXPECT_TRUE(map.entries.count("half"));
}

TEST_F(ModelsDev, ModalitiesAndAssetPricing) {
  PricingMap map;
  ASSERT_TRUE(load_models_dev_json_missing(map, R"({
    "img-model-1":{"cost":{"input":1,"output":2},"modalities":{"input":["text"],"output":["text","image"]}},
    "gpt-5":{"cost":{"input":1,"output":2},"modalities":{"input":["text"],"output":["text","image"]}},
    "no-text-1":{"cost":{"input":1,"output":2},"modalities":{"input":[],"output":["text"]}},
    "plain-1":{"cost":{"input":1,"output":2}},
    "gpt-image-1":{"cost":{"input":1,"output":2}}})"));
  EXPECT_FALSE(map.entries.count("img-model-1"));
  EXPECT_TRUE(map.entries.count("gpt-5"));
  EXPECT_FALSE(map.entries.count("no-text-1"));
  EXPECT_TRUE(map.entries.count("plain-1"));
  EXPECT_FALSE(map.entries.count("gpt-image-1"));
}

TEST_F(ModelsDev, ProviderRankAndTieBreaks) {
  PricingMap map;
  auto count = load_models_dev_json_missing(map, R"({
    "azure":{"models":{"claude-x-1":{"cost":{"input":9,"output":9,
       "tiers":[{"input":1,"tier":{"type":"context","size":10}}]}}}},
    "anthropic":{"models":{"claude-x-1":{"cost":{"input":1,"output":2}}}},
    "google-vertex":{"models":{"model-y-1":{"cost":{"input":5,"output":5}}}},
    "amazon-bedrock":{"models":{"model-y-1":{"cost":{"input":4,"output":4}}}}})");
  EXPECT_EQ(count, 2u);
  EXPECT_DOUBLE_EQ(map.entries.at("claude-x-1").input_cost_per_token, 1e-06);
  EXPECT_DOUBLE_EQ(map.entries.at("model-y-1").input_cost_per_token, 4e-06);
}

TEST_F(ModelsDev, ExactOnlyInferenceInCatalogues) {
  PricingMap map;
  ASSERT_TRUE(load_models_dev_json_missing(map, R"({"anthropic":{"models":{
    "claude-opus-4-5-think":{"cost":{"input":1,"output":2}},
    "claude-opus-4-5":{"cost":{"input":1,"output":2}},
    "sonnet":{"cost":{"input":1,"output":2}},
    "a/b-model-2":{"cost":{"input":1,"output":2}},
    "flagged-1":{"cost":{"input":1,"output":2},"exactOnly":true}}}})"));
  EXPECT_TRUE(map.exact_only.contains_key("claude-opus-4-5-think"));
  EXPECT_FALSE(map.exact_only.contains_key("claude-opus-4-5"));
  EXPECT_TRUE(map.exact_only.contains_key("sonnet"));
  EXPECT_FALSE(map.exact_only.contains_key("a/b-model-2"));
  EXPECT_TRUE(map.exact_only.contains_key("flagged-1"));
}

TEST_F(ModelsDev, AlreadyPricedIdsAreLeftAlone) {
  PricingMap map;
  Pricing mine;
  mine.input_cost_per_token = 42;
  map.entries["m-1"] = mine;
  auto count = load_models_dev_json_missing(map, R"({"m-1":{"cost":{"input":3,"output":15}}})");
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(map.entries.at("m-1").input_cost_per_token, 42);
  EXPECT_FALSE(load_models_dev_json_missing(map, "not json"));
}

TEST_F(ModelsDev, EmbeddedMapCarriesTheCatalogueAlone) {
  const PricingMap& embedded = embedded_models_dev_pricing();
  ASSERT_TRUE(embedded.entries.count("gpt-5.4"));
  const Pricing& p = embedded.entries.at("gpt-5.4");
  EXPECT_EQ(p.long_context_threshold, 272000u);
  EXPECT_DOUBLE_EQ(*p.input_cost_per_token_above_200k_tokens, 5e-06);
  EXPECT_TRUE(embedded.exact_only.contains_key("gpt-5.4"));
  EXPECT_EQ(embedded.max_input_tokens.at("gpt-5.4"), 1050000u);
  EXPECT_FALSE(embedded.entries.count("claude-opus-4-8"));
  EXPECT_FALSE(embedded.use_embedded_models_dev_pricing || embedded.use_models_dev_pricing);
}

TEST_F(ModelsDev, LiveRefreshFailsQuietlyAndBacksOff) {
  unsetenv("LOG_LEVEL");
  testing::internal::CaptureStderr();
  EXPECT_EQ(models_dev_pricing(), nullptr);
  EXPECT_EQ(models_dev_pricing(), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ModelsDev, LiveSlotKeepsTheFirstMap) {
  PricingMap first;
  first.entries["first"] = Pricing{};
  PricingMap second;
  second.entries["second"] = Pricing{};
  offer_live_models_dev_pricing(first);
  offer_live_models_dev_pricing(second);
  ASSERT_NE(models_dev_pricing(), nullptr);
  EXPECT_TRUE(models_dev_pricing()->entries.count("first") || !models_dev_pricing()->entries.count("second"));
}

}  // namespace
}  // namespace meterra
