#include <gtest/gtest.h>

#include "meterra/litellm.hpp"

namespace meterra {
namespace {

std::optional<LiteLlmPricing> parse(const std::string& json) {
  static simdjson::dom::parser parser;
  simdjson::dom::element value = parser.parse(json);
  return parse_litellm_pricing(value);
}

TEST(LiteLlmRecord, CompactLayout) {
  auto minimal = parse(R"({"i":1e-06,"o":2e-06})");
  ASSERT_TRUE(minimal);
  LiteLlmPricing expected;
  expected.input_cost_per_token = 1e-06;
  expected.output_cost_per_token = 2e-06;
  EXPECT_EQ(*minimal, expected);

  auto with_ctx = parse(R"({"i":1,"o":2,"ctx":128000,"cc":0})");
  ASSERT_TRUE(with_ctx);
  EXPECT_EQ(with_ctx->input_cost_per_token, 1.0);
  EXPECT_EQ(with_ctx->max_input_tokens, 128000u);
  EXPECT_EQ(with_ctx->cache_creation_input_token_cost, 0.0);

  auto flex = parse(R"({"i":1e-06,"o":2e-06,"flex":0.5})");
  ASSERT_TRUE(flex && flex->provider_specific_entry);
  EXPECT_EQ(flex->provider_specific_entry->flex, 0.5);
  EXPECT_FALSE(flex->provider_specific_entry->fast);

  auto repeated = parse(R"({"i":"x","i":3e-06,"o":2e-06})");
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->input_cost_per_token, 3e-06);
}

TEST(LiteLlmRecord, FullLayout) {
  auto full = parse(R"({"input_cost_per_token":3e-06,"output_cost_per_token":1.5e-05,"max_input_tokens":200000,
    "litellm_provider":"anthropic","supports_vision":true,"search_context_cost_per_query":{"x":0.01}})");
  ASSERT_TRUE(full);
  LiteLlmPricing expected;
  expected.input_cost_per_token = 3e-06;
  expected.output_cost_per_token = 1.5e-05;
  expected.max_input_tokens = 200000;
  EXPECT_EQ(*full, expected);

  auto special = parse(R"({"input_cost_per_token":1,"output_cost_per_token":2,
    "provider_specific_entry":{"fast":6,"us":1.1}})");
  ASSERT_TRUE(special && special->provider_specific_entry);
  EXPECT_EQ(special->provider_specific_entry->fast, 6.0);
  EXPECT_FALSE(special->provider_specific_entry->flex);

  EXPECT_TRUE(parse("[1e-06,2e-06,null,null,null,null,null,null,null,null]"));
  EXPECT_TRUE(parse("[1e-06,2e-06,null,null,null,null,null,null,5,[2.0,null]]"));
}

TEST(LiteLlmRecord, MalformedEntriesAreAbsent) {
  for (const char* json : {
           R"({"i":1e-06,"o":null})",
           R"({"i":1e-06,"o":2e-06,"ctx":1.5})",
           R"({"input_cost_per_token":3e-06})",
           R"({"input_cost_per_token":"3e-06","output_cost_per_token":1e-05})",
           R"({"input_cost_per_token":3e-06,"output_cost_per_token":1e-05,"max_input_tokens":200000.0})",
           R"({"input_cost_per_token":3e-06,"output_cost_per_token":1e-05,"max_input_tokens":-1})",
           R"({"input_cost_per_token":3e-06,"output_cost_per_token":1e-05,"provider_specific_entry":[1]})",
           "[1e-06,2e-06,null,null,null,null,null,null,null]",
           "null", "5", "\"text\"", "{}", "true"}) {
    EXPECT_FALSE(parse(json)) << json;
  }
}

}  // namespace
}  // namespace meterra
