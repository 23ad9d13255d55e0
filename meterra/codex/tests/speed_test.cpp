#include <gtest/gtest.h>

#include "meterra/codex/speed.hpp"
#include "meterra/testing/temp_tree.hpp"

namespace meterra::codex {
namespace {

using meterra::testing::TempTree;

TEST(CodexModelResolution, AutoReviewFollowsReleaseDates) {
  struct Case {
    const char* timestamp;
    const char* model;
  };
  const Case cases[] = {
      {"2026-02-05T00:00:00Z", "gpt-5.3-codex"}, {"2026-02-04T23:59:59Z", "gpt-5.2-codex"},
      {"2026-02-30T00:00:00Z", "gpt-5"},         {"2025-12-20T00:00:00Z", "gpt-5.2-codex"},
      {"2026-03-05T01:00:00Z", "gpt-5.4"},       {"2025-08-01T00:00:00Z", "gpt-5"},
  };
  for (const auto& c : cases) {
    std::optional<std::string> current;
    bool fallback = false;
    auto r = resolve_codex_usage_model(std::string("codex-auto-review"), c.timestamp, current, fallback);
    EXPECT_EQ(r.model, c.model) << c.timestamp;
    EXPECT_TRUE(r.model_is_fallback);
    EXPECT_EQ(current, "codex-auto-review");
  }
}

TEST_F(TempTree, ConfigurationNamesTheDefaultTier) {
  write("a/config.toml",
        "profile = \"work\"\nservice_tier = \"priority\"\n[profiles.work]\nservice_tier = \"flex\"\n");
  write("b/config.toml", "profile = \"work\"\nservice_tier = \"priority\"\n");
  write("c/config.toml", "service_tier = \"ultrafast\"\n");
  write("d/config.toml", "this is [ not toml");
  EXPECT_EQ(detect_codex_service_tier({root / "a"}), (std::vector<std::uint8_t>{TIER_FLEX}));
  EXPECT_EQ(detect_codex_service_tier({root / "b"}), (std::vector<std::uint8_t>{TIER_PRIORITY}));
  EXPECT_TRUE(detect_codex_service_tier({root / "c", root / "d", root / "missing"}).empty());
  EXPECT_EQ(default_codex_service_tier(detect_codex_service_tier({root / "a", root / "b"})), TIER_PRIORITY);
  EXPECT_EQ(default_codex_service_tier({}), TIER_STANDARD);
  // A FIFO in place of the file is refused, not waited on.
  std::filesystem::create_directories(root / "e");
  ASSERT_EQ(::mkfifo((root / "e/config.toml").c_str(), 0600), 0);
  EXPECT_TRUE(detect_codex_service_tier({root / "e"}).empty());
}

TEST(CodexCost, BlocksTiersAndLongContext) {
  Pricing p;
  p.input_cost_per_token = 1;
  p.output_cost_per_token = 10;
  p.cache_creation_input_token_cost = 2;
  p.cache_read_input_token_cost = 0.1;
  p.has_cache_read_cost = true;
  p.fast_multiplier = 2;
  p.flex_multiplier = 0.5;
  CodexTimestampedUsage u;
  u.base.counts = {300, 100, 50, 40, 0, 0, 0, 0};
  const double plain = 150 * 1 + 100 * 0.1 + 50 * 2 + 40 * 10;
  EXPECT_DOUBLE_EQ(calculate_codex_usage_cost(u, p, TIER_STANDARD), plain);
  // Untiered usage is charged at the configured tier.
  EXPECT_DOUBLE_EQ(calculate_codex_usage_cost(u, p, TIER_FLEX), plain * 0.5);
  EXPECT_DOUBLE_EQ(calculate_codex_usage_cost(u, p, TIER_PRIORITY), plain * 2);
  u.tier_usage[0] = u.base;  // all of it known to be standard
  EXPECT_DOUBLE_EQ(calculate_codex_usage_cost(u, p, TIER_PRIORITY), plain);

  CodexTimestampedUsage long_ctx;
  long_ctx.base.counts = {300, 0, 0, 0, 300, 0, 0, 0};
  p.input_cost_per_token_above_200k_tokens = 3;
  EXPECT_DOUBLE_EQ(calculate_codex_usage_cost(long_ctx, p, TIER_STANDARD), 900);
  // Without a cache-read rate cached input costs the input rate, above the threshold too.
  Pricing q;
  q.input_cost_per_token = 1;
  q.input_cost_per_token_above_200k_tokens = 3;
  CodexTimestampedUsage cached;
  cached.base.counts = {100, 100, 0, 0, 100, 100, 0, 0};
  EXPECT_DOUBLE_EQ(calculate_codex_usage_cost(cached, q, TIER_STANDARD), 300);
}

}  // namespace
}  // namespace meterra::codex
