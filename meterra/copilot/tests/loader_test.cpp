#include <gtest/gtest.h>

#include <sys/stat.h>

#include "meterra/copilot/loader.hpp"
#include "meterra/testing/temp_tree.hpp"

namespace meterra::copilot {
namespace {

using meterra::testing::ScopedEnv;
using meterra::testing::TempTree;
namespace fs = std::filesystem;

CopilotUsageEntry entry(TimestampMs t, std::uint64_t input, std::uint64_t requests, const std::string& id,
                        const std::string& session = "S") {
  CopilotUsageEntry e;
  e.timestamp = t;
  e.timestamp_text = format_rfc3339_millis(t);
  e.session_id = session;
  e.model = "m";
  e.entry_id = id;
  e.input_tokens = input;
  e.request_count = requests;
  return e;
}

std::vector<TimestampMs> times(const std::vector<CopilotUsageEntry>& v) {
  std::vector<TimestampMs> out;
  for (const auto& e : v) out.push_back(e.timestamp);
  return out;
}

TEST(CopilotReconcile, CumulativeCountersBecomeDeltas) {
  auto r = reconcile({}, {entry(10, 10, 1, "a"), entry(20, 25, 2, "b"), entry(30, 5, 3, "c")}, {}, std::nullopt,
                     std::nullopt);
  ASSERT_EQ(r.deltas.size(), 3u);
  EXPECT_EQ(r.deltas[0].input_tokens, 10u);
  EXPECT_EQ(r.deltas[1].input_tokens, 15u);
  EXPECT_EQ(r.deltas[2].input_tokens, 0u);  // a restarted counter never goes negative
  EXPECT_EQ(r.deltas[2].request_count, 1u);
  // Before the window: only the difference inside it is emitted.
  auto windowed = reconcile({}, {entry(10, 10, 1, "a"), entry(20, 25, 2, "b")}, {}, TimestampMs{15}, std::nullopt);
  ASSERT_EQ(windowed.deltas.size(), 1u);
  EXPECT_EQ(windowed.deltas[0].input_tokens, 15u);
  // The same entry id twice at one time: the later line wins.
  auto twice = reconcile({}, {entry(10, 1, 1, "a"), entry(10, 2, 1, "a")}, {}, std::nullopt, std::nullopt);
  ASSERT_EQ(twice.deltas.size(), 1u);
  EXPECT_EQ(twice.deltas[0].input_tokens, 2u);
}

TEST(CopilotReconcile, TelemetryTakeOver) {
  std::vector<CopilotUsageEntry> state = {entry(10, 1, 1, "a"), entry(20, 2, 2, "b"), entry(30, 3, 3, "c")};
  auto spans = [](std::initializer_list<TimestampMs> at) {
    std::vector<CopilotUsageEntry> v;
    for (auto t : at) v.push_back(entry(t, 1, 1, "t" + std::to_string(t)));
    return v;
  };
  auto taken = reconcile(spans({15, 16, 25}), state, {}, std::nullopt, std::nullopt);
  EXPECT_EQ(times(taken.deltas), (std::vector<TimestampMs>{10}));
  EXPECT_EQ(times(taken.telemetry), (std::vector<TimestampMs>{15, 16, 25}));
  auto kept = reconcile(spans({5}), state, {}, std::nullopt, std::nullopt);
  EXPECT_EQ(times(kept.deltas), (std::vector<TimestampMs>{10, 20, 30}));
  EXPECT_TRUE(kept.telemetry.empty());
  auto from_start = reconcile(spans({1, 2, 3, 4}), state, {}, std::nullopt, std::nullopt);
  EXPECT_TRUE(from_start.deltas.empty());
  EXPECT_EQ(from_start.telemetry.size(), 4u);
}

CopilotCreditSnapshot snap(TimestampMs t, std::optional<std::uint64_t> total, bool shutdown, const std::string& id) {
  return {total, "S", id, t, shutdown};
}

TEST(CopilotReconcile, CreditsNoTokenExplains) {
  auto only_checkpoints = reconcile({}, {}, {snap(1, 100, false, "a"), snap(2, 250, false, "b"), snap(3, 250, false, "c")},
                                    std::nullopt, std::nullopt);
  ASSERT_EQ(only_checkpoints.credits.size(), 2u);
  EXPECT_EQ(only_checkpoints.credits[0].nano_aiu, 100u);
  EXPECT_DOUBLE_EQ(*only_checkpoints.credits[1].cost_usd, 150.0 / 1e11);
  EXPECT_EQ(only_checkpoints.credits[1].model, "unknown");

  auto shutdown_entry = entry(2, 1, 1, "s");
  shutdown_entry.nano_aiu = 250;
  auto mixed = reconcile({}, {shutdown_entry},
                         {snap(1, 100, false, "a"), snap(2, 300, true, "b"), snap(3, 400, false, "c")}, std::nullopt,
                         std::nullopt);
  ASSERT_EQ(mixed.credits.size(), 2u);
  EXPECT_EQ(mixed.credits[0].nano_aiu, 50u);
  EXPECT_EQ(mixed.credits[0].timestamp, 2);
  EXPECT_EQ(mixed.credits[1].nano_aiu, 100u);

  // A session that telemetry covers never gets credit entries.
  auto covered = reconcile({entry(1, 1, 1, "t")}, {}, {snap(1, 100, false, "a")}, std::nullopt, std::nullopt);
  EXPECT_TRUE(covered.credits.empty());
}

class CopilotLoad : public TempTree {};

TEST_F(CopilotLoad, FixtureHomeIntoPricedEntries) {
  const std::string home = std::string(HY_TEST_FIXTURES) + "/home";
  ScopedEnv env("COPILOT_HOME", home.c_str());
  ScopedEnv exporter("COPILOT_OTEL_FILE_EXPORTER_PATH", nullptr);
  SharedArgs args;
  args.timezone = "UTC";
  auto threaded = load_entries_inner(args);
  args.single_threaded = true;
  auto entries = load_entries_inner(args);
  ASSERT_TRUE(entries && threaded);
  ASSERT_EQ(entries->size(), 4u);
  ASSERT_EQ(threaded->size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ((*threaded)[i].entry, (*entries)[i].entry);
  const auto& chat = (*entries)[0];
  EXPECT_EQ(*chat.agent_id, "copilot");
  EXPECT_EQ(*chat.agent_name, "GitHub Copilot CLI");
  EXPECT_EQ(*chat.session, "conv-1");
  EXPECT_EQ(chat.entry.message.model, "claude-sonnet-4.5");
  EXPECT_EQ(chat.entry.message.usage.input_tokens, 1000u);
  EXPECT_EQ(chat.date, "2026-03-01");
  EXPECT_GT(chat.cost_usd, 0.0);
  const auto& unknown = (*entries)[1];
  EXPECT_EQ(unknown.missing_pricing_model, "made-up-model-xyz");
  EXPECT_EQ(unknown.cost_usd, 0.0);
  const auto& shutdown = (*entries)[2];
  EXPECT_EQ(*shutdown.session, "sess-1");
  EXPECT_EQ(shutdown.request_count, 4u);
  const auto& credit = (*entries)[3];
  EXPECT_EQ(credit.entry.message.model, "unknown");
  EXPECT_TRUE(credit.has_reported_cost);
  EXPECT_DOUBLE_EQ(credit.cost_usd, 2e9 / 1e11);
  EXPECT_FALSE(credit.missing_pricing_model);
}

TEST_F(CopilotLoad, DiscoveryRules) {
  write("h/otel/a.jsonl", "");
  write("h/otel/sub/b.jsonl", "");
  for (const char* skipped : {"h/otel/c.JSONL", "h/otel/.jsonl", "h/otel/d.jsonl.bak"}) write(skipped, "");
  write("h/session-state/s1/events.jsonl", "");
  write("h/session-state/s1/deep/events.jsonl", "");
  write("elsewhere/s2/events.jsonl", "");
  fs::create_directory_symlink(root / "elsewhere/s2", root / "h/session-state/s2");
  write("elsewhere/e.jsonl", "");
  fs::create_directories(root / "h/session-state/s3");
  fs::create_symlink(root / "elsewhere/e.jsonl", root / "h/session-state/s3/events.jsonl");
  // The exporter names the same file as the otel folder under another spelling.
  fs::create_symlink(root / "h/otel/a.jsonl", root / "alias.jsonl");
  std::string home = "  " + (root / "h").string() + " ";
  ScopedEnv env("COPILOT_HOME", home.c_str());
  std::string alias = (root / "alias.jsonl").string();
  ScopedEnv exporter("COPILOT_OTEL_FILE_EXPORTER_PATH", alias.c_str());
  auto found = paths();
  std::vector<std::pair<fs::path, CopilotSourceKind>> got;
  for (const auto& f : found) got.emplace_back(f.path, f.kind);
  using K = CopilotSourceKind;
  EXPECT_EQ(got, (std::vector<std::pair<fs::path, CopilotSourceKind>>{
                     {root / "h/otel/a.jsonl", K::Otel},
                     {root / "h/otel/sub/b.jsonl", K::Otel},
                     {root / "h/session-state/s1/events.jsonl", K::SessionStateEvents},
                     {root / "h/session-state/s3/events.jsonl", K::SessionStateEvents},
                 }));
}

TEST_F(CopilotLoad, NothingToReadIsAnEmptyList) {
  std::string home = (root / "none").string();
  ScopedEnv env("COPILOT_HOME", home.c_str());
  ScopedEnv exporter("COPILOT_OTEL_FILE_EXPORTER_PATH", nullptr);
  auto entries = load_entries_inner(SharedArgs{});
  ASSERT_TRUE(entries);
  EXPECT_TRUE(entries->empty());
}

}  // namespace
}  // namespace meterra::copilot
