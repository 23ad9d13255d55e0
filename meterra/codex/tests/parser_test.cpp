#include <gtest/gtest.h>

#include <vector>

#include "meterra/codex/parser.hpp"
#include "meterra/testing/temp_tree.hpp"

namespace meterra::codex {
namespace {

using meterra::testing::TempTree;
namespace fs = std::filesystem;

TEST(CodexLineKind, ClassifiesFromBytes) {
  using K = CodexLineUsageKind;
  struct Case {
    const char* line;
    K kind;
  };
  const Case cases[] = {
      {R"({"type":"event_msg","payload":{"type":"token_count"}})", K::SessionLine},
      {R"({"type" : "event_msg","payload":{"type" : "token_count"}})", K::SessionLine},
      {R"({"type":"event_msg","payload":{"type":"agent_message"}})", K::SkipLine},
      {R"({"type":"event_msg","payload":{"type":"agent_message","usage":{}}})", K::HeadlessLine},
      {R"({"type":"response_item","x":{"input_tokens":3}})", K::HeadlessLine},
      {R"({"type":"response_item","payload":{}})", K::SkipLine},
      {R"({"type":"turn_context","payload":{}})", K::SessionLine},
      {R"({"type" :"compacted")", K::SessionLine},
      {R"({"type" : "event_msg","payload":{"type" : )", K::SkipLine},
      {R"({"type" : "token_usage_record")", K::SessionLine},
      {R"({"type" :)", K::SkipLine},
  };
  for (const auto& c : cases) EXPECT_EQ(codex_line_usage_kind(c.line), c.kind) << c.line;
}

TEST(CodexSessionId, DerivesFromRelativePath) {
  struct Case {
    const char* dir;
    const char* path;
    const char* id;
  };
  const Case cases[] = {
      {"/s", "/s/2025/10/01/rollout-x.jsonl.zst", "2025/10/01/rollout-x"},
      {"/s/", "/s/x.jsonl", "x"},
      {"/s", "/a/b.jsonl", "//a/b"},
      {"/s", "/s/.jsonl", ".jsonl"},
  };
  for (const auto& c : cases) EXPECT_EQ(codex_session_id(c.dir, c.path), c.id) << c.path;
}

TEST(CodexTimestamps, SessionLinesAndFiles) {
  EXPECT_EQ(codex_session_timestamp(CodexTimestamp(std::string(" 2026-01-01 x "))), "2026-01-01 x");
  EXPECT_EQ(codex_session_timestamp(CodexTimestamp(std::uint64_t{1700000000})), "2023-11-14T22:13:20.000Z");
  EXPECT_EQ(codex_session_timestamp(CodexTimestamp(std::uint64_t{1700000000000})), "2023-11-14T22:13:20.000Z");
  EXPECT_FALSE(codex_session_timestamp(CodexTimestamp(std::string("  "))));
  EXPECT_EQ(file_modified_timestamp("/nonexistent/file"), "1970-01-01T00:00:00.000Z");
}

TEST(CodexTokenCounts, DifferencesOfTotals) {
  std::optional<CodexRawUsage> previous;
  auto info_total = [](std::uint64_t input) {
    CodexInfo info;
    info.total_token_usage = CodexRawUsage{input, 0, 0, 0, 0, input};
    return std::optional<CodexInfo>(info);
  };
  EXPECT_EQ(codex_token_count_usage(info_total(100), previous).usage->input_tokens, 100u);
  EXPECT_EQ(codex_token_count_usage(info_total(150), previous).usage->input_tokens, 50u);
  EXPECT_EQ(codex_token_count_usage(info_total(120), previous).usage->input_tokens, 0u);
  // A last usage alone leaves the previous total in place.
  CodexInfo last_only;
  last_only.last_token_usage = CodexRawUsage{7, 0, 0, 0, 0, 7};
  EXPECT_EQ(codex_token_count_usage(last_only, previous).usage->input_tokens, 7u);
  EXPECT_EQ(codex_token_count_usage(info_total(130), previous).usage->input_tokens, 10u);
  // A repeated total with a last usage changes nothing.
  CodexInfo repeat = *info_total(130);
  repeat.last_token_usage = CodexRawUsage{5, 0, 0, 0, 0, 5};
  auto r = codex_token_count_usage(repeat, previous);
  EXPECT_FALSE(r.totals_changed);
  EXPECT_EQ(r.usage->input_tokens, 0u);
}

class CodexWalk : public TempTree {
 protected:
  std::vector<CodexTokenUsageEvent> walk(const std::string& text, bool zst = false) {
    auto path = zst ? write_zst("s/r.jsonl.zst", text) : write("s/r.jsonl", text);
    std::vector<CodexTokenUsageEvent> events;
    ReplaySkipState counting = ReplayCounting{};
    visit_codex_session_file_with_compaction_history(path, root / "s", counting, false,
                                                     [&](CodexTokenUsageEvent&& e) -> EmitResult {
                                                       events.push_back(std::move(e));
                                                       return std::nullopt;
                                                     });
    return events;
  }
};

TEST_F(CodexWalk, ModelsDefaultAndFollowTurnContext) {
  auto events = walk(
      R"({"timestamp":"2026-01-01T00:00:00Z","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":1}}}})"
      "\n"
      R"({"timestamp":"2026-01-01T00:00:01Z","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":2}}}})"
      "\n"
      R"({"timestamp":"2026-01-01T00:00:02Z","type":"turn_context","payload":{"model":" gpt-5.4 "}})"
      "\n"
      R"({"timestamp":"2026-01-01T00:00:03Z","type":"event_msg","payload":{"type":"thread_settings_applied","thread_settings":{"service_tier":"flex"}}})"
      "\n"
      R"({"timestamp":"2026-01-01T00:00:04Z","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":3}}}})");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].model, "gpt-5");
  EXPECT_TRUE(events[0].model_is_fallback);
  EXPECT_EQ(events[1].model, "gpt-5");
  EXPECT_TRUE(events[1].model_is_fallback);
  EXPECT_EQ(events[2].model, "gpt-5.4");
  EXPECT_FALSE(events[2].model_is_fallback);
  EXPECT_EQ(events[2].service_tier, TIER_FLEX);
  EXPECT_EQ(events[0].service_tier, TIER_UNKNOWN);
  EXPECT_EQ(events[0].session_id, "r");
}

TEST_F(CodexWalk, CompactionRecordsCountOnce) {
  const std::string record =
      R"({"timestamp":"2026-01-01T00:00:00Z","type":"token_usage_record","payload":{"response_id":" k ","usage":{"input_tokens":10,"output_tokens":1}}})"
      "\n";
  const std::string compacted = R"({"type":"compacted","payload":{"compaction_response_id":"k"}})"
                                "\n";
  const std::string matching_count =
      R"({"timestamp":"2026-01-01T00:00:01Z","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":10,"output_tokens":1}}}})"
      "\n";
  EXPECT_TRUE(walk(record).empty());
  auto once = walk(record + compacted + compacted);
  ASSERT_EQ(once.size(), 1u);
  EXPECT_EQ(once[0].response_id, "k");
  auto counted = walk(record + matching_count + compacted);
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_FALSE(counted[0].response_id);
}

TEST_F(CodexWalk, HeadlessLinesTypedAndGeneric) {
  auto events = walk(
      R"({"created_at":1700000000,"usage":{"prompt_tokens":10,"completion_tokens":5,"total_tokens":0,"cached_tokens":50}})"
      "\n"
      R"({"timestamp":"2024-01-01 10:00","createdAt":"2024-01-02T00:00:00Z","model":"codex-auto-review","usage":{"input_tokens":1}})"
      "\n"
      // A repeated key fails the typed read; the generic value still counts.
      R"({"model":"gpt-5.4","model":"gpt-5.4","usage":{"input_tokens":4}})"
      "\n",
      true);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].timestamp, "2023-11-14T22:13:20.000Z");
  EXPECT_EQ(events[0].counts(), (CodexRawUsage{10, 10, 0, 5, 0, 15}));
  EXPECT_EQ(events[0].service_tier, TIER_UNKNOWN);
  EXPECT_EQ(events[1].timestamp, "2024-01-02T00:00:00.000Z");
  EXPECT_EQ(events[1].model, "gpt-5");  // dated 2024-01-01 by the raw text
  EXPECT_EQ(events[2].model, "gpt-5.4");
  EXPECT_EQ(events[2].input_tokens, 4u);
}

TEST_F(CodexWalk, UnreadableOrOddFilesGiveNothingAndDoNotBlock) {
  ReplaySkipState counting = ReplayCounting{};
  int calls = 0;
  auto count = [&](CodexTokenUsageEvent&&) -> EmitResult {
    ++calls;
    return std::nullopt;
  };
  fs::path fifo = root / "f.jsonl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  visit_codex_session_file_with_compaction_history(fifo, root, counting, false, count);
  visit_codex_session_file_with_compaction_history(root / "missing.jsonl", root, counting, false, count);
  // Corrupt compressed data ends the file quietly.
  write("bad.jsonl.zst", "not zstd at all");
  visit_codex_session_file_with_compaction_history(root / "bad.jsonl.zst", root, counting, false, count);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace meterra::codex
