#include <gtest/gtest.h>

#include "meterra/grok/grok.hpp"
#include "meterra/testing/temp_tree.hpp"

namespace meterra::grok {
namespace {

using meterra::testing::ScopedEnv;
using meterra::testing::TempTree;

TEST(GrokPricing, Candidates) {
  using V = std::vector<std::string>;
  EXPECT_EQ(pricing_candidates("grok-4"), (V{"grok-4", "xai/grok-4", "x-ai/grok-4"}));
  EXPECT_EQ(pricing_candidates("[grok] grok-code-fast-1-build "),
            (V{"grok-code-fast-1-build", "xai/grok-code-fast-1-build", "x-ai/grok-code-fast-1-build", "grok-code-fast-1",
               "xai/grok-code-fast-1", "x-ai/grok-code-fast-1"}));
  EXPECT_TRUE(pricing_candidates("[grok] ").empty());
  EXPECT_EQ(pricing_candidates("-build"), (V{"-build", "xai/-build", "x-ai/-build", "", "xai/", "x-ai/"}));
  EXPECT_EQ(pricing_candidates("[Grok] x").front(), "[Grok] x");
}

TEST(GrokPricing, CostModes) {
  PricingMap map;
  Pricing p;
  p.input_cost_per_token = 1e-6;
  p.output_cost_per_token = 2e-6;
  map.entries.insert_or_assign("x-ai/m", p);
  map.clear_find_cache();
  TokenUsageRaw tokens{1000, 100, 0, 0, std::nullopt, std::nullopt};
  auto recorded = price_row("m", tokens, 12'345'000'000, 0, CostMode::PreferRecorded, map);
  EXPECT_DOUBLE_EQ(recorded.cost, 1.2345);
  EXPECT_EQ(recorded.reported_cost, 1.2345);
  auto priced = price_row("m", tokens, 12'345'000'000, 0, CostMode::Calculate, map);
  EXPECT_DOUBLE_EQ(priced.cost, 1000 * 1e-6 + 100 * 2e-6);
  EXPECT_FALSE(priced.reported_cost);
  EXPECT_FALSE(priced.unpriced_model);
  auto nothing = price_row("nope", tokens, 0, 0, CostMode::RecordedOnly, map);
  EXPECT_EQ(nothing.cost, 0.0);
  EXPECT_FALSE(nothing.unpriced_model);
  auto unknown = price_row("zzz-unpriced-model", tokens, 0, 0, CostMode::PreferRecorded, map);
  EXPECT_EQ(unknown.unpriced_model, "zzz-unpriced-model");
  EXPECT_FALSE(price_row("zzz-unpriced-model", TokenUsageRaw{}, 0, 0, CostMode::Calculate, map).unpriced_model);
}

TEST(GrokLoad, FixtureSessions) {
  std::string home = "  " + std::string(HY_TEST_FIXTURES) + "/home ";
  ScopedEnv env("GROK_HOME", home.c_str());
  for (bool sequential : {true, false}) {
    SharedArgs args;
    args.timezone = "UTC";
    args.single_threaded = sequential;
    args.no_progress = true;
    auto entries = load_entries(args);
    ASSERT_TRUE(entries);
    // sess-2's only turn repeats event ev-1 with grok-4 (its summary's model):
    // the session whose path sorts first keeps it; the repeated anonymous
    // turn counts once.
    ASSERT_EQ(entries->size(), 3u);
    const auto& split = (*entries)[0];
    EXPECT_EQ(split.pricing_model, "grok-4");  // rows in name order
    EXPECT_DOUBLE_EQ(split.cost_usd, 1.2345);
    const auto& code = (*entries)[1];
    EXPECT_EQ(code.pricing_model, "grok-code-fast-1");
    EXPECT_EQ(code.entry.message.usage.cache_read_input_tokens, 400u);
    EXPECT_EQ(code.entry.message.usage.cache_creation_input_tokens, 100u);
    EXPECT_EQ(code.entry.message.usage.input_tokens, 500u);
    EXPECT_EQ(*code.project_path, "/work/repo");
    EXPECT_EQ(*code.project_dir, "grok");
    const auto& plain = (*entries)[2];
    EXPECT_EQ(plain.timestamp, 1772359300000);
    EXPECT_EQ(plain.pricing_model, "unknown");
    EXPECT_TRUE(plain.missing_pricing_model);
  }
}

class GrokTree : public TempTree {};

TEST_F(GrokTree, SummaryAndPathDefaults) {
  write("sessions/a%2/s/updates.jsonl",
        R"({"timestamp":"2026-01-01","params":{"update":{"sessionUpdate":"turn_completed","usage":{"reasoningTokens":3}}}})"
        "\n");
  write("sessions/p/t/updates.jsonl",
        R"({"params":{"update":{"sessionUpdate":"turn_completed","usage":{"inputTokens":1,"costUsdTicks":5}}}})"
        "\n");
  write("sessions/p/t/summary.json", "not json");
  PricingMap empty;
  auto odd = parse_session_files({root / "sessions/a%2/s/updates.jsonl", std::nullopt}, std::nullopt,
                                 CostMode::PreferRecorded, empty);
  ASSERT_TRUE(odd && odd->size() == 1);
  EXPECT_EQ(*(*odd)[0].project_path, "a%2");
  EXPECT_EQ((*odd)[0].timestamp, 0);
  EXPECT_FALSE((*odd)[0].missing_pricing_model);  // reasoning alone prices nothing
  auto bad_summary = parse_session_files({root / "sessions/p/t/updates.jsonl", root / "sessions/p/t/summary.json"},
                                         std::nullopt, CostMode::PreferRecorded, empty);
  ASSERT_TRUE(bad_summary && bad_summary->size() == 1);
  EXPECT_EQ(*(*bad_summary)[0].session, "t");
  EXPECT_FALSE(parse_session_files({root / "missing/updates.jsonl", std::nullopt}, std::nullopt,
                                   CostMode::PreferRecorded, empty));
}

TEST_F(GrokTree, RootsAndDiscovery) {
  write(".grok/sessions/a/x/updates.jsonl", "");
  write(".grok/sessions/a.b/y/updates.jsonl", "");
  for (const char* ignored : {".grok/sessions/a/z/Updates.jsonl", ".grok/sessions/a/z/other.jsonl",
                              ".grok/sessions/a/z/updates.jsonl.bak"})
    write(ignored, "");
  ScopedEnv home("HOME", root.c_str());
  {
    ScopedEnv env("GROK_HOME", "   ");
    ASSERT_EQ(grok_root(), root / ".grok");
    auto found = discover_session_files(*grok_root());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].updates, root / ".grok/sessions/a/x/updates.jsonl");
  }
  {
    ScopedEnv env("GROK_HOME", "~/.grok");
    EXPECT_FALSE(grok_root());
  }
}

}  // namespace
}  // namespace meterra::grok
