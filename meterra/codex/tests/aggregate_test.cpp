#include <gtest/gtest.h>

#include "meterra/codex/aggregate.hpp"
#include "meterra/testing/temp_tree.hpp"

namespace meterra::codex {
namespace {

using meterra::testing::TempTree;

CodexTokenUsageEvent event(std::uint64_t input, std::uint8_t tier = TIER_UNKNOWN,
                           std::optional<std::string> response = std::nullopt, std::string session = "s") {
  CodexTokenUsageEvent e;
  e.session_id = std::move(session);
  e.timestamp = "2026-03-01T10:00:00Z";
  e.response_id = std::move(response);
  e.model = "gpt-5.4";
  e.input_tokens = input;
  e.total_tokens = input;
  e.service_tier = tier;
  return e;
}

TEST(CodexDedupe, ResponseIdsKeepTheEarliestFileAndMergeTiers) {
  DedupeMap map;
  SharedArgs args;
  args.timezone = "UTC";
  auto a = event(10, TIER_PRIORITY, "r1", "late");
  auto b = event(20, TIER_FLEX, "r1", "early");
  EXPECT_FALSE(insert_dedupe_record(map, codex_event_key(a, 0, "gpt-5.4", CodexPeriodKind::Session), a, "gpt-5.4",
                                    CodexPeriodKind::Session, 0, 7));
  EXPECT_FALSE(insert_dedupe_record(map, codex_event_key(b, 0, "gpt-5.4", CodexPeriodKind::Session), b, "gpt-5.4",
                                    CodexPeriodKind::Session, 0, 3));
  CodexGroups groups;
  apply_recorded_usage_entries(groups, map, args, CodexPeriodKind::Session);
  ASSERT_EQ(groups.size(), 1u);
  const CodexModelUsage& m = groups.at("early").models.at("gpt-5.4");
  EXPECT_EQ(m.input_tokens, 20u);
  EXPECT_EQ(m.tier_usage[TIER_PRIORITY].counts[0], 20u);  // priority outranks flex
}

TEST(CodexDedupe, TierMergeTable) {
  struct Case {
    std::uint8_t a, b, want;
  };
  const Case cases[] = {{0, 1, 0},  {3, 1, 3},   {1, 2, 1},    {2, 255, 2},
                        {255, 255, 255}, {3, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(merge_service_tier(c.a, c.b), c.want) << int(c.a) << "," << int(c.b);
}

TEST(CodexDedupe, AnonymousCopiesCountOnceWithTierShare) {
  DedupeMap map;
  SharedArgs args;
  args.timezone = "UTC";
  CodexGroups groups;
  auto insert = [&](const CodexTokenUsageEvent& e, TimestampMs ms) {
    if (insert_dedupe_record(map, codex_event_key(e, ms, "gpt-5.4", CodexPeriodKind::Session), e, "gpt-5.4",
                             CodexPeriodKind::Session, ms, 0))
      accumulate_codex_event_into_group(groups[e.session_id], e, "gpt-5.4", ms, false);
  };
  insert(event(10, TIER_PRIORITY), 1000);
  insert(event(10, TIER_STANDARD), 1000);
  insert(event(11, TIER_UNKNOWN), 1000);
  apply_recorded_usage_entries(groups, map, args, CodexPeriodKind::Session);
  const CodexModelUsage& m = groups.at("s").models.at("gpt-5.4");
  EXPECT_EQ(m.input_tokens, 21u);
  EXPECT_EQ(m.tier_usage[TIER_STANDARD].counts[0], 10u);
  EXPECT_EQ(m.tier_usage[TIER_PRIORITY].counts[0], 0u);
}

TEST(CodexPeriods, LabelsAndWindow) {
  SharedArgs none;
  std::optional<TimeZone> utc = TimeZone{UtcZone{}};
  auto at = [](const char* text) { return *parse_ts_timestamp(text); };
  struct Case {
    const char* when;
    CodexPeriodKind kind;
    const char* label;
  };
  const Case cases[] = {
      {"2025-03-09T12:00:00Z", CodexPeriodKind::Weekly, "2025-03-03"},
      {"2025-03-03T12:00:00Z", CodexPeriodKind::Weekly, "2025-03-03"},
      {"2025-01-01T12:00:00Z", CodexPeriodKind::Weekly, "2024-12-30"},
      {"2025-03-09T12:00:00Z", CodexPeriodKind::Monthly, "2025-03"},
      {"2025-03-09T12:00:00Z", CodexPeriodKind::Daily, "2025-03-09"},
  };
  for (const auto& c : cases) EXPECT_EQ(codex_period_for(at(c.when), "s", c.kind, utc, none), c.label) << c.when;
  SharedArgs march;
  march.since = "20250301";
  march.until = "20250331";
  EXPECT_TRUE(codex_period_for(at("2025-03-31T23:59:00Z"), "s", CodexPeriodKind::Session, utc, march));
  EXPECT_FALSE(codex_period_for(at("2025-04-01T00:00:00Z"), "s", CodexPeriodKind::Session, utc, march));
  EXPECT_FALSE(codex_period_for(at("2025-03-01T00:00:00Z"), std::nullopt, CodexPeriodKind::Session, utc, none));
}

TEST(CodexGrouping, LongContextAndSaturation) {
  CodexGroup g;
  accumulate_codex_event_into_group(g, event(200000), "gpt-5.4-test-model", 0, false);
  accumulate_codex_event_into_group(g, event(200001), "gpt-5.4-test-model", 1, false);
  EXPECT_EQ(g.models.at("gpt-5.4-test-model").long_context_input_tokens, 200001u);
  // Sums stop at the largest count rather than wrapping to small numbers.
  accumulate_codex_event_into_group(g, event(UINT64_MAX), "gpt-5.4-test-model", 2, false);
  EXPECT_EQ(g.input_tokens, UINT64_MAX);
  CodexGroups a{{"x", g}}, b{{"x", g}};
  merge_groups(a, std::move(b));
  EXPECT_EQ(a.at("x").total_tokens, UINT64_MAX);
}

TEST(CodexGrouping, LatestInstantWinsOverGreatestText) {
  CodexGroup g;
  auto late = event(1);
  late.timestamp = "2026-03-01T09:00:00-05:00";  // 14:00 UTC
  auto early = event(2);
  early.timestamp = "2026-03-01T10:00:00Z";
  accumulate_codex_event_into_group(g, late, "m", *parse_ts_timestamp(late.timestamp), false);
  accumulate_codex_event_into_group(g, early, "m", *parse_ts_timestamp(early.timestamp), false);
  EXPECT_EQ(g.last_timestamp, late.timestamp);
  CodexGroup other;
  accumulate_codex_event_into_group(other, early, "m", *parse_ts_timestamp(early.timestamp), false);
  CodexGroups target{{"x", other}}, source{{"x", g}};
  merge_groups(target, std::move(source));
  EXPECT_EQ(target.at("x").last_timestamp, late.timestamp);
}

class CodexAggregation : public TempTree {};

TEST_F(CodexAggregation, ParallelMatchesSequential) {
  std::vector<Path> files;
  for (int f = 0; f < 6; ++f) {
    std::string text;
    for (int i = 0; i < 20; ++i)
      text += R"({"timestamp":"2026-03-01T10:00:)" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
              R"(Z","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":)" +
              std::to_string(f * 100 + i + 1) + "}}}}\n";
    // Every file repeats one record; exactly one copy counts.
    text += R"({"timestamp":"2026-03-01T11:00:00Z","type":"token_usage_record","payload":{"response_id":"shared","usage":{"input_tokens":9}}})"
            "\n"
            R"({"type":"compacted","payload":{"compaction_response_id":"shared"}})"
            "\n";
    files.push_back(write("s/r" + std::to_string(f) + ".jsonl", text));
  }
  SharedArgs args;
  args.timezone = "UTC";
  CodexReplayPlan plan;
  Path dir = root / "s";
  AggregationContext ctx{dir, files, args, plan};
  auto local = aggregate_files_local(ctx);
  ASSERT_TRUE(local);
  auto shards = make_dedupe_shards(4);
  auto parallel = aggregate_files_parallel(ctx, shards);
  ASSERT_TRUE(parallel);
  apply_recorded_usage_from_shards(*parallel, shards, args);
  EXPECT_EQ(*local, *parallel);
  EXPECT_EQ(local->at("r0").input_tokens, 210u + 9u);
  EXPECT_EQ(local->at("r1").input_tokens, 2210u);
}

}  // namespace
}  // namespace meterra::codex
