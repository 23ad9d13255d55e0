#include <gtest/gtest.h>

#include "meterra/codex/parser.hpp"
#include "meterra/codex/replay.hpp"
#include "meterra/testing/temp_tree.hpp"

namespace meterra::codex {
namespace {

using meterra::testing::TempTree;

std::string count_line(const std::string& when, std::uint64_t input) {
  return R"({"timestamp":")" + when +
         R"(","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":)" +
         std::to_string(input) + "}}}}\n";
}

std::string meta_line(const std::string& when, const std::string& payload) {
  return R"({"timestamp":")" + when + R"(","type":"session_meta","payload":)" + payload + "}\n";
}

TEST(CodexSessionMetadata, FirstLineRules) {
  struct Case {
    std::string line;
    CodexSessionMetadata want;
  };
  const Case cases[] = {
      {R"({"timestamp":1700000000,"type":"session_meta","payload":{"id":"a"}})", {1700000000000, "a", std::nullopt}},
      {R"({"timestamp":10000000001,"type":"session_meta","payload":{"id":""}})", {10000000001, "", std::nullopt}},
      {R"({"timestamp":" 2026-01-01T00:00:00Z ","type":"session_meta","payload":{"forked_from_id":"p","source":{"subagent":{"thread_spawn":{"parent_thread_id":"q"}}}}})",
       {1767225600000, std::nullopt, "p"}},
      {R"({"timestamp":1.5,"type":"session_meta","payload":{"forked_from_id":5,"source":{"subagent":{"thread_spawn":{"parent_thread_id":"q"}}}}})",
       {std::nullopt, std::nullopt, "q"}},
      {R"({"type":"session_meta","payload":{"forked_from_id":"","source":{"subagent":{"thread_spawn":{"parent_thread_id":"q"}}}}})",
       {}},
      {R"({"type":"session_meta","payload":{"source":{"subagent":{"thread_spawn":{"parent_thread_id":""}}}}})", {}},
      {R"({"type":"response_item","payload":{"id":"a"}})", {}},
      {"not json", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(session_metadata_from_line(c.line), c.want) << c.line;
}

class CodexReplay : public TempTree {
 protected:
  std::vector<std::uint64_t> counted(const Path& child, const CodexReplayPlan& plan) {
    std::vector<std::uint64_t> inputs;
    ReplaySkipState state = replay_state_for(plan, child);
    visit_codex_session_file_with_compaction_history(child, root, state, false,
                                                     [&](CodexTokenUsageEvent&& e) -> EmitResult {
                                                       if (!plan.is_replayed_compaction(child, e.response_id))
                                                         inputs.push_back(e.input_tokens);
                                                       return std::nullopt;
                                                     });
    return inputs;
  }
  CodexReplayPlan plan(const std::vector<Path>& files) {
    std::vector<ReplayFile> replay;
    for (const auto& f : files) replay.push_back({f, root});
    return prepare_replay_plan(replay, replay, false, true);
  }
};

TEST_F(CodexReplay, ForkSkipsOnlyTheRepeatedPrefixUpToItsStart) {
  Path parent = write("p.jsonl", meta_line("2026-01-01T00:00:00Z", R"({"id":"P"})") +
                                     count_line("2026-01-01T00:00:01Z", 1) + count_line("2026-01-01T00:00:02Z", 2) +
                                     count_line("2026-01-01T00:10:00Z", 3));
  Path child = write("c.jsonl", meta_line("2026-01-01T00:05:00Z", R"({"id":"C","forked_from_id":"P"})") +
                                    count_line("2026-01-01T00:05:01Z", 1) + count_line("2026-01-01T00:05:02Z", 2) +
                                    count_line("2026-01-01T00:05:03Z", 3) + count_line("2026-01-01T00:05:04Z", 1));
  auto p = plan({parent, child});
  // The parent's third event is later than the child's start: not replayed.
  EXPECT_EQ(counted(child, p), (std::vector<std::uint64_t>{3, 1}));
  EXPECT_EQ(counted(parent, p), (std::vector<std::uint64_t>{1, 2, 3}));
  // Single- and multi-threaded preparation agree.
  std::vector<ReplayFile> replay = {{parent, root}, {child, root}};
  auto threaded = prepare_replay_plan(replay, replay, false, false);
  EXPECT_EQ(counted(child, threaded), (std::vector<std::uint64_t>{3, 1}));
}

TEST_F(CodexReplay, BurstWithoutParentFile) {
  Path child = write("c.jsonl", meta_line("2026-01-01T00:00:00Z", R"({"id":"C","forked_from_id":"gone"})") +
                                    count_line("2026-01-01T00:00:01.000Z", 10) +
                                    count_line("2026-01-01T00:00:01.600Z", 11) +
                                    count_line("2026-01-01T00:00:02.100Z", 12) +
                                    count_line("2026-01-01T00:00:03.101Z", 13) +
                                    count_line("2026-01-01T00:00:03.200Z", 14));
  auto p = plan({child});
  EXPECT_EQ(counted(child, p), (std::vector<std::uint64_t>{13, 14}));
}

TEST_F(CodexReplay, BurstDetectionTable) {
  struct Case {
    const char* start;
    const char* first;
    const char* second;
    bool burst;
  };
  const Case cases[] = {
      {"2026-01-01T00:00:00.000Z", "2026-01-01T00:00:01.000Z", "2026-01-01T00:00:02.000Z", true},
      {"2026-01-01T00:00:00.000Z", "2026-01-01T00:00:01.000Z", "2026-01-01T00:00:02.001Z", false},
      {"2026-01-01T00:00:00.000Z", "2026-01-01T00:00:01.001Z", "2026-01-01T00:00:01.500Z", false},
      {"2026-01-01T00:00:02.000Z", "2026-01-01T00:00:00.999Z", "2026-01-01T00:00:01.000Z", false},
      {"2026-01-01T00:00:00.000Z", "2026-01-01T00:00:00.500Z", "2026-01-01T00:00:00.400Z", false},
  };
  for (const auto& c : cases) {
    Path f = write("b.jsonl", meta_line(c.start, R"({"id":"x"})") + count_line(c.first, 1) + count_line(c.second, 1));
    EXPECT_EQ(detect_rewritten_burst(f).first, c.burst) << c.first << " " << c.second;
  }
  Path single = write("one.jsonl", count_line("2026-01-01T00:00:00Z", 1));
  EXPECT_FALSE(detect_rewritten_burst(single).first);
}

TEST_F(CodexReplay, CompactionUsageReplayedFromParent) {
  auto record = [](const char* when, const char* id) {
    return std::string(R"({"timestamp":")") + when + R"(","type":"token_usage_record","payload":{"response_id":")" + id +
           R"(","usage":{"input_tokens":50}}})" + "\n" + R"({"type":"compacted","payload":{"compaction_response_id":")" +
           id + "\"}}\n";
  };
  Path parent = write("p.jsonl", meta_line("2026-01-01T00:00:00Z", R"({"id":"P"})") +
                                     record("2026-01-01T00:01:00Z", "early") + record("2026-01-01T00:09:00Z", "late"));
  Path child = write("c.jsonl", meta_line("2026-01-01T00:05:00Z", R"({"id":"C","forked_from_id":"P"})") +
                                    record("2026-01-01T00:05:01Z", "early") + record("2026-01-01T00:05:02Z", "late") +
                                    record("2026-01-01T00:05:03Z", "own"));
  auto p = plan({parent, child});
  EXPECT_TRUE(p.is_replayed_compaction(child, std::string("early")));
  EXPECT_FALSE(p.is_replayed_compaction(child, std::string("late")));
  EXPECT_FALSE(p.is_replayed_compaction(child, std::string("own")));
  EXPECT_FALSE(p.is_replayed_compaction(child, std::nullopt));
  EXPECT_EQ(counted(child, p).size(), 2u);
}

}  // namespace
}  // namespace meterra::codex
