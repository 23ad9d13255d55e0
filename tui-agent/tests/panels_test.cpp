#include <gtest/gtest.h>

#include "hoc/panels.hpp"
#include "support.hpp"

namespace hoc {
namespace {

using testing::at;
using hy::control::text::format_rfc3339_utc;

RunSnapshot run(std::string id, Json extra = Json::object()) {
    RunSnapshot s;
    s.run_id = std::move(id);
    for (auto& [k, v] : extra.items()) s.extra[k] = v;
    return s;
}

TEST(Settlement, ClassifiesEachSnapshotOnce) {
    auto with_state = [](RunSnapshot s, std::optional<std::string> st, std::optional<std::string> status = std::nullopt) {
        s.state = std::move(st);
        s.status = std::move(status);
        return s;
    };
    std::vector<RunSnapshot> runs{
        run("f", {{"settlement_verdict", " Finalized "}}),
        run("x", {{"settlement_verdict", "  "}, {"settlement", {{"verdict", "failed"}}}}),
        with_state(run("u", {{"settlement_verdict", "pass"}}), "running"),
        run("i", {{"settlement_verdict", "invalid"}}),
        with_state(run("n1"), "COMPLETED"),
        with_state(run("n2"), std::nullopt, "stalled"),
        run("u2"),
        with_state(run("n3", {{"liveness", "TERMINAL"}}), "running"),
        with_state(run("n4", {{"exit_code", 0}}), "running"),
        with_state(run("u3", {{"exit_code", nullptr}}), "running"),
    };
    auto b = SettlementBoardCounts::from_snapshots(runs, 2, 1);
    EXPECT_EQ(b.f, 1u);
    EXPECT_EQ(b.x, 2u);
    EXPECT_EQ(b.invalid, 1u);
    EXPECT_EQ(b.n, 4u);
    EXPECT_EQ(b.unclassified, 3u);
    EXPECT_EQ(b.total_settled, 7u);
    EXPECT_EQ(b.render_strip(),
              "settlement  f=1 x=2 n=4 (+invalid=1) \u00B7 unclassified=3 \u00B7 active=2 \u00B7 stalled=1 \u00B7 "
              "orphans=0 \u00B7 total_settled=7 \u00B7 scope: retained control_plane/runs snapshots");
}

TEST(RelativeAge, Labels) {
    const auto now = at("2025-06-01T12:00:00Z");
    std::pair<int, const char*> cases[] = {{59, "just now"}, {60, "1m ago"},     {3599, "59m ago"}, {3600, "1h ago"},
                                           {86399, "23h ago"}, {86400, "1d ago"}, {-5, "just now"}};
    for (auto [s, want] : cases) EXPECT_EQ(mission_control::relative_age(now - std::chrono::seconds(s), now), want) << s;
}

TEST(DerivedRecords, FieldRulesWindowAndMerge) {
    const auto now = at("2025-06-01T12:00:00Z");
    using mission_control::derived_record_from_snapshot;
    auto r = derived_record_from_snapshot(run("a", {{"exit_code", " -3 "}, {"duration_s", "12.5"}, {"prompt_id", " "}, {"wave", "w"}}), now);
    EXPECT_EQ(r.exit_code, -3);
    EXPECT_EQ(r.duration_s, 12.5);
    EXPECT_EQ(r.wave, "w");
    EXPECT_EQ(r.agent, "unknown");
    for (Json bad : {Json("-"), Json(3.0), Json(true)})
        EXPECT_FALSE(derived_record_from_snapshot(run("b", {{"exit_code", bad}}), now).exit_code) << bad.dump();
    auto t = run("c", {{"completed_at", "nope"}});
    t.updated_at = "2025-06-01T10:00:00+02:00";
    t.mode = "review";
    auto rt = derived_record_from_snapshot(t, now);
    EXPECT_EQ(format_rfc3339_utc(rt.timestamp), "2025-06-01T08:00:00+00:00");
    EXPECT_EQ(rt.skill, "review");

    ControlPlaneState st;
    auto retained = run("m", {{"model", "old"}});
    retained.latest_report = "/r.md";
    retained.updated_at = format_rfc3339_utc(now - std::chrono::hours(1));
    st.runs.push_back(retained);
    auto canonical = run("m", {{"model", "new"}});
    canonical.updated_at = retained.updated_at;
    st.canonical_runs.push_back(canonical);
    auto old = run("old");
    old.updated_at = format_rfc3339_utc(now - std::chrono::hours(24 * 31));
    st.runs.push_back(old);
    auto edge = run("edge");
    edge.updated_at = format_rfc3339_utc(now - std::chrono::seconds(DERIVED_WINDOW_SECONDS));
    st.runs.push_back(edge);
    st.runs.push_back(run("timeless"));
    auto [records, capped] = mission_control::collect_derived_records(st, now);
    EXPECT_FALSE(capped);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].run_id, "m");
    EXPECT_EQ(records[0].model, "new");
    EXPECT_EQ(records[0].latest_report, "/r.md");
}

TEST(DerivedRecords, CapKeepsTheNewest) {
    const auto now = at("2025-06-01T12:00:00Z");
    ControlPlaneState st;
    for (int i = 0; i < 5001; ++i) {
        auto s = run("r" + std::to_string(i));
        s.updated_at = format_rfc3339_utc(now - std::chrono::seconds(i));
        st.runs.push_back(s);
    }
    auto [records, capped] = mission_control::collect_derived_records(st, now);
    EXPECT_TRUE(capped);
    EXPECT_EQ(records.size(), 5000u);
    EXPECT_EQ(records.back().run_id, "r4999");
}

TEST(ActiveDispatches, LabelsScopeAndStartOrder) {
    const auto now = at("2025-06-01T12:00:00Z");
    auto ago = [&](int s) { return format_rfc3339_utc(now - std::chrono::seconds(s)); };
    ControlPlaneState st;
    auto mk = [&](std::string id, int started, std::optional<int> hb, std::optional<std::string> root) {
        auto s = run(id);
        s.state = "running";
        if (started >= 0) s.started_at = ago(started);
        if (hb) s.last_heartbeat = ago(*hb);
        s.root = root;
        st.canonical_runs.push_back(s);
    };
    mk("three", 180, 59, "/w/repo/");
    mk("twelve", 720, 60, " /w/repo ");
    mk("nostart", -1, std::nullopt, std::nullopt);
    mk("stalled", 60, 1200, "/");
    auto all = mission_control::active_dispatches_from_state(st, now, std::nullopt);
    // "stalled" has a heartbeat 20 minutes old: classified Stalled, not listed.
    ASSERT_EQ(all.size(), 3u);
    // Newest start first, whatever the label's text order says.
    EXPECT_EQ(all[0].run_id, "three");
    EXPECT_EQ(all[1].run_id, "twelve");
    EXPECT_EQ(all[2].run_id, "nostart");
    EXPECT_EQ(all[0].eta_label, "fresh");
    EXPECT_EQ(all[1].eta_label, "1m since heartbeat");
    EXPECT_EQ(all[2].eta_label, "no heartbeat");
    EXPECT_EQ(all[2].age_label, "age unknown");
    EXPECT_EQ(all[0].root_label, "repo");
    EXPECT_EQ(all[2].root_label, "root unknown");
    auto scoped = mission_control::active_dispatches_from_state(st, now, fs::path("/w/repo"));
    EXPECT_EQ(scoped.size(), 2u);
    EXPECT_TRUE(mission_control::active_dispatches_from_state(st, now, fs::path("/other")).empty());
}

DerivedRecord rec(std::string id, std::string skill, std::optional<std::string> state, std::optional<std::int64_t> exit,
                  Instant t) {
    DerivedRecord r;
    r.run_id = std::move(id);
    r.agent = "a";
    r.skill = std::move(skill);
    r.state = std::move(state);
    r.exit_code = exit;
    r.timestamp = t;
    return r;
}

TEST(WaveAtlas, KeysOutcomesAndStates) {
    const auto now = at("2025-06-01T12:00:00Z");
    std::vector<DerivedRecord> records{
        rec("abc-1", "review", "Completed", 2, now), rec("abd-1", "review", "FAILED", 0, now),
        rec("unknown", "review", "done", std::nullopt, now), rec("abc-2", "review", "running", std::nullopt, now),
        rec("x", "unknown", "done", 0, now),
    };
    ControlPlaneState st;
    auto a = run("p1", {{"prompt_id", "P"}});
    a.state = "running";
    st.canonical_runs.push_back(a);
    auto w = mission_control::wave_atlas_from_derived(records, st, now);
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[0].wave_id, "review/abc");
    EXPECT_EQ(w[0].total, 2u);
    EXPECT_EQ(w[0].failed, 1u);
    EXPECT_EQ(w[0].latest_state, WaveState::Failed);
    EXPECT_EQ(w[1].wave_id, "P");
    EXPECT_EQ(w[1].latest_state, WaveState::InProgress);
    EXPECT_EQ(w[2].wave_id, "review");
    EXPECT_EQ(w[2].latest_state, WaveState::Completed);
    EXPECT_EQ(w[3].wave_id, "review/abd");
}

TEST(Stats, AgentsAndSkillsByExitCode) {
    const auto now = at("2025-06-01T12:00:00Z");
    std::vector<DerivedRecord> records{rec("1", "s", "failed", 0, now), rec("2", "s", std::nullopt, 1, now),
                                       rec("3", "t", std::nullopt, std::nullopt, now)};
    records[0].duration_s = 10;
    records[1].duration_s = 20;
    records[0].model = "gpt";
    records[1].model = "unknown";
    auto agents = mission_control::agent_stats_from_derived(records);
    ASSERT_EQ(agents.size(), 1u);
    EXPECT_EQ(agents[0].completed, 1u);
    EXPECT_EQ(agents[0].failed, 1u);
    EXPECT_FLOAT_EQ(agents[0].success_rate, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(agents[0].model_known_rate, 1.0f / 3.0f);
    EXPECT_EQ(agents[0].avg_duration_s, 15.0);
    auto skills = mission_control::skill_stats_from_derived(records);
    ASSERT_EQ(skills.size(), 2u);
    EXPECT_EQ(skills[0].skill, "s");
    EXPECT_FALSE(skills[1].avg_duration_s);
}

TEST(FailureBoardAndQueue, WindowDedupeOrderAndPriorities) {
    const auto now = at("2025-06-01T12:00:00Z");
    auto h = [&](int hours) { return now - std::chrono::hours(hours); };
    std::vector<DerivedRecord> records{
        rec("ok", "s", "failed", 0, h(1)), rec("e3", "s", "completed", 3, h(2)), rec("e3b", "s", std::nullopt, 3, h(3)),
        rec("old", "s", "failed", std::nullopt, h(25)), rec("dup", "s", "error", std::nullopt, h(4)),
    };
    records.push_back(rec("ready", "s", "completed", 0, now - std::chrono::minutes(719)));
    records.back().latest_report = "/r.md";
    ControlPlaneState st;
    auto dup = run("dup");
    dup.state = "failed";
    st.canonical_runs.push_back(dup);
    auto notime = run("notime");
    notime.state = "failed";
    notime.last_error = "boom";
    st.canonical_runs.push_back(notime);
    auto stalled = run("stuck");
    stalled.state = "stalled";
    st.canonical_runs.push_back(stalled);

    auto f = mission_control::failure_board_from_derived(records, st, now);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].run_id, "e3");
    EXPECT_EQ(f[0].reason, "completed");
    EXPECT_EQ(f[1].reason, "exit_code 3");
    EXPECT_EQ(f[2].run_id, "dup");
    EXPECT_EQ(f[3].run_id, "notime");
    EXPECT_EQ(f[3].age_label, "age unknown");
    EXPECT_EQ(f[3].reason, "boom");
    EXPECT_FALSE(f[3].occurred_at);

    auto q = mission_control::action_queue_from_inputs(st, f, {}, records, now);
    ASSERT_EQ(q.size(), 6u);
    EXPECT_EQ(q[0].kind, ActionQueueKind::Failure);
    EXPECT_EQ(q[4].summary, "resume stuck (unknown)");
    EXPECT_EQ(q[5].summary, "open report ready (a)");
}

}  // namespace
}  // namespace hoc
