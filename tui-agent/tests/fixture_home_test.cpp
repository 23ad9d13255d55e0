// A small control-plane home on disk, loaded and built end to end.
#include <gtest/gtest.h>

#include "hoc/mission_control.hpp"
#include "hoc/run_detail.hpp"
#include "support.hpp"

namespace hoc {
namespace {

using hy::control::text::format_rfc3339_utc;

TEST(FixtureHome, LoadsAndBuildsEveryPanel) {
    testing::QuietProbes quiet;
    mission_control::orphan_cache_clear();
    auto tmp = testing::temp();
    auto now = hy::control::text::now_utc();
    auto ago = [&](int s) { return format_rfc3339_utc(now - std::chrono::seconds(s)); };
    fs::path cp = tmp / "control_plane";
    testing::write_file(cp / "runs/a.json", R"({"run_id":"a-1","state":"failed","agent":"claude","skill":"review",)"
                                            R"("updated_at":")" + ago(3600) + R"(","settlement_verdict":"failed","exit_code":1,"model":"m"})");
    testing::write_file(cp / "runs/b.json", R"({"run_id":"b-1","state":"running","agent":"codex","skill":"build","health":"active",)"
                                            R"("started_at":")" + ago(300) + R"(","lastHeartbeat":")" + ago(30) + R"(","root":"/w/repo"})");
    testing::write_file(cp / "runs/d.json", R"({"run_id":"d-1","state":"completed","agent":"claude","skill":"review",)"
                                            R"("updated_at":")" + ago(600) + R"(","exit_code":0,"duration_s":"90","latestReport":"/w/r.md"})");
    testing::write_file(cp / "runs/old.json", R"({"run_id":"old","state":"completed","updated_at":")" + ago(86400 * 40) + R"("})");
    testing::write_file(cp / "runs/.archived/gone.json", R"({"run_id":"d-1"})");
    testing::write_file(tmp / "artifacts/untitled.md", "");

    auto state = ControlPlaneState::load(cp);
    ASSERT_TRUE(state.ok()) << state.error().describe();
    EXPECT_EQ(state->runs.size(), 4u);
    EXPECT_EQ(state->canonical_runs.size(), 3u);  // d-1 is archived
    auto m = MissionControlState::build_at_with_scope(*state, tmp / "artifacts", {}, now, std::nullopt);

    EXPECT_EQ(m.settlement.x, 1u);
    EXPECT_EQ(m.settlement.n, 2u);
    EXPECT_EQ(m.settlement.unclassified, 1u);
    EXPECT_EQ(m.settlement.orphans, 1u);
    ASSERT_EQ(m.active_dispatches.size(), 1u);
    EXPECT_EQ(m.active_dispatches[0].run_id, "b-1");
    EXPECT_EQ(m.active_dispatches[0].age_label, "5m ago");
    EXPECT_EQ(m.active_dispatches[0].eta_label, "fresh");
    ASSERT_EQ(m.failures.size(), 1u);
    EXPECT_EQ(m.failures[0].run_id, "a-1");
    EXPECT_EQ(m.failures[0].reason, "failed");
    EXPECT_EQ(m.data_quality.scanned_meta_files, 3u);  // "old" is outside the 30 days
    ASSERT_EQ(m.agent_stats.size(), 2u);
    EXPECT_EQ(m.agent_stats[0].agent, "claude");
    EXPECT_EQ(m.agent_stats[0].avg_duration_s, 90.0);
    ASSERT_FALSE(m.action_queue.empty());
    EXPECT_EQ(m.action_queue[0].summary, "investigate a-1 (claude / review)");
    EXPECT_EQ(m.action_queue.back().summary, "open report d-1 (claude)");
    EXPECT_EQ(m.fleet_health[0].label, "control-plane");
    EXPECT_EQ(m.fleet_health[0].status, FleetHealthStatus::Ok);
    EXPECT_EQ(m.fleet_health[0].detail, fs::canonical(cp).string() + " (3 runs)");

    testing::write_file(cp / "runtime_runs/b-1/meta.json", R"({"agent":"codex","state":"running"})");
    testing::write_file(cp / "runtime_runs/b-1/transcript.log",
                        "\x1b[32mstarting\x1b[0m\n{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"done it\"}]}}\n");
    auto detail = run_detail::load_run_detail(cp, "b-1");
    EXPECT_EQ(detail.agent, "codex");
    EXPECT_EQ(detail.transcript_tail, "starting\nassistant: done it");
    EXPECT_FALSE(detail.report_path);
}

}  // namespace
}  // namespace hoc
