#include <gtest/gtest.h>

#include "meterra/codex/report.hpp"
#include "meterra/codex/types.hpp"
#include "meterra/testing/temp_tree.hpp"

namespace meterra::codex {
namespace {

using meterra::testing::ScopedEnv;
using meterra::testing::TempTree;

const std::string FIXTURE_HOME = std::string(HY_TEST_FIXTURES) + "/home";

SharedArgs projection_args() {
  SharedArgs a;
  a.timezone = "UTC";
  a.no_progress = true;
  a.single_threaded = true;
  return a;
}

TEST(CodexLoad, FixtureHomeIntoSessionGroups) {
  ScopedEnv env("CODEX_HOME", FIXTURE_HOME.c_str());
  for (bool single : {true, false}) {
    SharedArgs args = projection_args();
    args.single_threaded = single;
    auto groups = load_groups(args);
    ASSERT_TRUE(groups) << groups.error().message;
    ASSERT_EQ(groups->size(), 4u);

    const CodexGroup& parent = groups->at("2026/03/01/rollout-parent");
    EXPECT_EQ(parent.input_tokens, 3000u);
    EXPECT_EQ(parent.cached_input_tokens, 1200u);
    EXPECT_EQ(parent.output_tokens, 300u);
    EXPECT_EQ(parent.reasoning_output_tokens, 20u);
    EXPECT_EQ(parent.total_tokens, 3300u);
    EXPECT_EQ(parent.last_timestamp, "2026-03-01T10:00:05.000Z");
    ASSERT_EQ(parent.models.count("gpt-5.2-codex"), 1u);

    // The fork's replayed prefix is the parent's; only its own turn counts.
    const CodexGroup& fork = groups->at("2026/03/02/rollout-fork");
    EXPECT_EQ(fork.input_tokens, 500u);
    EXPECT_EQ(fork.output_tokens, 50u);
    ASSERT_EQ(fork.models.size(), 1u);
    const CodexModelUsage& m = fork.models.at("gpt-5.4");
    EXPECT_EQ(m.tier_usage[TIER_PRIORITY].counts[0], 500u);
    EXPECT_EQ(m.tier_usage[TIER_PRIORITY].counts[3], 50u);

    const CodexGroup& compact = groups->at("2026/03/01/rollout-compact");
    EXPECT_EQ(compact.input_tokens, 470u);
    EXPECT_EQ(compact.output_tokens, 47u);
    EXPECT_EQ(compact.total_tokens, 517u);

    const CodexGroup& exec = groups->at("2026/03/01/exec-run");
    EXPECT_EQ(exec.input_tokens, 30u);
    EXPECT_EQ(exec.output_tokens, 8u);
    EXPECT_EQ(exec.models.at("gpt-5.4").total_tokens, 15u);
    EXPECT_EQ(exec.models.at("gpt-5.2-codex").total_tokens, 23u);
  }
}

TEST(CodexLoad, WindowLeavesOutOtherDays) {
  ScopedEnv env("CODEX_HOME", FIXTURE_HOME.c_str());
  SharedArgs args = projection_args();
  args.since = "20260302";
  args.until = "20260302";
  auto groups = load_groups(args);
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->size(), 1u);
  // The parent lies outside the window and is still found for the fork.
  EXPECT_EQ(groups->at("2026/03/02/rollout-fork").input_tokens, 500u);
}

TEST(CodexLoad, HomesOfOnlySeparatorsGiveNothing) {
  ScopedEnv env("CODEX_HOME", " , ");
  auto groups = load_groups(projection_args());
  ASSERT_TRUE(groups);
  EXPECT_TRUE(groups->empty());
}

class CodexLoadTree : public TempTree {};

TEST_F(CodexLoadTree, SourcesAcrossHomes) {
  const std::string line =
      R"({"timestamp":"2026-03-01T10:00:00Z","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":5}}}})"
      "\n";
  write("h1/sessions/2026/03/01/r.jsonl", line);
  write_zst("h1/archived_sessions/2026/03/01/r.jsonl.zst", line);
  std::string other = line;
  other.replace(other.find("\"input_tokens\":5"), 16, "\"input_tokens\":6");
  write("h2/sessions/2026/03/01/r.jsonl", other);
  write("h3/archived_sessions/2026/03/01/only.jsonl", line);
  std::string homes = (root / "h1").string() + "," + (root / "h1").string() + "," + (root / "h2").string() + "," +
                      (root / "h3").string();
  ScopedEnv env("CODEX_HOME", homes.c_str());
  auto groups = load_groups(projection_args());
  ASSERT_TRUE(groups);
  // h1's twin under archived_sessions is read once (from sessions); h2's
  // same-named rollout is another home's and counts; both share a session id.
  EXPECT_EQ(groups->at("2026/03/01/r").input_tokens, 11u);
  EXPECT_EQ(groups->at("2026/03/01/only").input_tokens, 5u);

  auto sources = codex_usage_sources({root / "h1" / "sessions", root / "h1"});
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].directory, root / "h1" / "sessions");
  EXPECT_EQ(sources[1].directory, root / "h1" / "archived_sessions");
}

TEST_F(CodexLoadTree, UnreadableTimeSkipsOneEventWithANote) {
  write("h/sessions/2026/03/01/r.jsonl",
        R"({"timestamp":"2026-03-01T10:00:00.123456Z","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":5}}}})"
        "\n"
        R"({"timestamp":"2026-03-01T10:00:01Z","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":7}}}})"
        "\n");
  std::string home = (root / "h").string();
  ScopedEnv env("CODEX_HOME", home.c_str());
  ScopedEnv quiet("LOG_LEVEL", "0");
  for (bool single : {true, false}) {
    SharedArgs args = projection_args();
    args.single_threaded = single;
    args.no_progress = single;  // both routes
    CodexLoadNotes notes;
    auto groups = load_groups(args, &notes);
    ASSERT_TRUE(groups) << groups.error().message;
    EXPECT_EQ(groups->at("2026/03/01/r").input_tokens, 7u);
    EXPECT_EQ(notes.skipped_events, 1u);
    EXPECT_EQ(notes.first_bad_timestamp, "2026-03-01T10:00:00.123456Z");
  }
}

}  // namespace
}  // namespace meterra::codex
