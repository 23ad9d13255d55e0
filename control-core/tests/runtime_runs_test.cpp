#include <gtest/gtest.h>

#include "home_support.hpp"

using namespace hy::control;
using namespace hy::control::reader;
using hy::control::testing::TempHome;
using hy::control::testing::set_mtime;
using namespace std::chrono;

TEST(RuntimeRuns, FolderWithoutMeta) {
    TempHome t;
    auto transcript = t.put("runtime_runs/rt1/transcript.log", "x");
    auto r = t.plane().resolve_runtime_run(" rt1 ");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->state, "launching");
    EXPECT_EQ(r->health, "active");
    EXPECT_EQ(r->source, "runtime_runs");
    EXPECT_EQ(r->liveness, "");
    EXPECT_EQ(r->latest_transcript, transcript.native());
    EXPECT_FALSE(t.plane().resolve_runtime_run("missing"));
    EXPECT_FALSE(t.plane().resolve_runtime_run("../runtime_runs/rt1"));
}

TEST(RuntimeRuns, MetaMapping) {
    TempHome t;
    struct Case {
        const char* meta;
        const char* state;
        const char* health;
        const char* liveness;
    };
    const Case cases[] = {
        {R"({"status":"","state":"running"})", "running", "active", ""},
        {R"({"status":"running","exit_code":0,"liveness":"alive"})", "running", "active", "alive"},
        {R"({"status":"exited","exit_code":1})", "exited", "final", "terminal"},
        {R"({"status":"settled"})", "settled", "final", "terminal"},
        {R"({"status":"odd","completed_at":"2024-01-01T00:00:00Z"})", "odd", "final", "terminal"},
    };
    for (const auto& c : cases) {
        t.put("runtime_runs/r/meta.json", c.meta);
        auto r = t.plane().resolve_runtime_run("r");
        ASSERT_TRUE(r) << c.meta;
        EXPECT_EQ(r->state, c.state) << c.meta;
        EXPECT_EQ(r->health, c.health) << c.meta;
        EXPECT_EQ(r->liveness, c.liveness) << c.meta;
    }
    t.put("runtime_runs/r/meta.json", R"({"exit_code":" 3 ","completed_at":"c","skill":"","workflow":"wf",
        "message":"","reason":"why","settlement_tui":" X ","role":"op","operator_policy":{"selection":"s","supported":true},
        "recovery_required":"true","halcyra_session_id":"","workspace_session_id":"ws","trust_receipt":"bad"})");
    auto r = t.plane().resolve_runtime_run("r");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->exit_code, 3);
    EXPECT_EQ(r->updated_at, "c");
    EXPECT_EQ(r->skill, "wf");
    EXPECT_EQ(r->last_error, "why");
    EXPECT_EQ(r->settlement_tui, model::SettlementTui::X);
    EXPECT_FALSE(r->operator_agent);
    EXPECT_FALSE(r->recovery_required);
    EXPECT_EQ(r->logical_session_id, "ws");
    EXPECT_FALSE(r->trust_receipt);
}

TEST(RuntimeRuns, ListingSkipsFilesAndOddNames) {
    TempHome t;
    t.put("runtime_runs/a/meta.json", "{}");
    t.put("runtime_runs/plain", "x");
    fs::create_directories(t.cp() / "runtime_runs" / "bad\xFFname");
    auto all = t.plane().iter_runtime_run_status();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].run_id, "a");
}

TEST(RuntimeRuns, Freshness) {
    TempHome t;
    auto now = text::now_utc();
    t.put("runtime_runs/f/x", "");
    fs::remove(t.cp() / "runtime_runs/f/x");
    auto dir = t.cp() / "runtime_runs/f";
    set_mtime(dir, now - milliseconds{1200900});
    EXPECT_TRUE(t.plane().runtime_run_is_fresh("f", now));
    set_mtime(dir, now - seconds{1201});
    EXPECT_FALSE(t.plane().runtime_run_is_fresh("f", now));
    EXPECT_FALSE(t.plane().runtime_run_is_fresh("none", now));
    EXPECT_FALSE(t.plane().runtime_run_is_fresh("..", now));
}

TEST(WorkerLiveness, Refresh) {
    hy::control::testing::FakeProbe probe;
    probe.alive = {10, 20};
    auto run = [] {
        RunStatus r;
        r.state = "running";
        r.health = "active";
        return r;
    };
    RunStatus terminal = run();
    terminal.state = "completed";
    terminal.worker_pid = 10;
    terminal.controls = model::RunControls{true, true, true, std::nullopt};
    refresh_worker_liveness(terminal, probe);
    EXPECT_EQ(terminal.worker_alive, false);
    EXPECT_EQ(terminal.controls, (model::RunControls{false, false, true, std::nullopt}));

    RunStatus untouched = run();
    untouched.owner_pid = 99;
    RunStatus before = untouched;
    refresh_worker_liveness(untouched, probe);
    EXPECT_EQ(untouched, before);

    RunStatus group = run();
    group.worker_pid = 2147483648;
    group.worker_pgid = 20;
    refresh_worker_liveness(group, probe);
    EXPECT_EQ(group.worker_alive, true);
    EXPECT_EQ(group.controls, (model::RunControls{true, true, false, std::nullopt}));

    RunStatus owner_zero = run();
    owner_zero.worker_pid = 10;
    owner_zero.owner_pid = 0;
    refresh_worker_liveness(owner_zero, probe);
    EXPECT_EQ(owner_zero.health, "stalled");
    EXPECT_EQ(owner_zero.liveness, "pid_gone");
    EXPECT_TRUE(owner_zero.recovery_required);

    RunStatus dead = run();
    dead.worker_pid = 5;
    refresh_worker_liveness(dead, probe);
    EXPECT_EQ(dead.worker_alive, false);
    EXPECT_EQ(dead.health, "active");
    EXPECT_FALSE(dead.controls->stop);
}

TEST(TerminalOverlay, AppliesOnlyWhenMetaSaysEndedAndNothingLives) {
    TempHome t;
    t.probe().alive = {42};
    auto overlay = [&](const char* meta, RunStatus r) {
        t.put("runtime_runs/r1/meta.json", meta);
        t.plane().overlay_runtime_meta_terminal(r);
        return r;
    };
    RunStatus base;
    base.run_id = "r1";
    base.state = "running";
    base.health = "active";

    auto failed = overlay(R"({"status":"","state":"failed"})", base);
    EXPECT_EQ(failed.state, "failed");
    EXPECT_EQ(failed.health, "final");
    EXPECT_EQ(failed.liveness, "terminal");
    EXPECT_EQ(failed.worker_alive, false);
    EXPECT_EQ(overlay(R"({"status":"completed","worker_pid":42})", base).state, "running");
    EXPECT_EQ(overlay(R"({"status":"running","exit_code":1})", base).state, "running");
    EXPECT_EQ(overlay(R"({"status":"completed","run_id":"other"})", base).state, "running");
    EXPECT_EQ(overlay(R"({"status":"completed","run_id":""})", base).state, "completed");
    RunStatus with_exit = base;
    with_exit.exit_code = 2;
    EXPECT_EQ(overlay(R"({"status":"completed","exit_code":0})", with_exit).exit_code, 2);
    RunStatus live = base;
    live.process_truth = "live";
    EXPECT_EQ(overlay(R"({"status":"completed"})", live).state, "running");
}

TEST(RecoveryOverlay, FillsOnlyWhatTheSnapshotLeftEmpty) {
    TempHome t;
    t.put("runtime_runs/s1/meta.json", R"({"status":"running","worker_pid":"77","stop_reason":"meta",
        "recovery_required":false,"halcyra_session_id":"","workspace_session_id":"ws","attempt":"+2",
        "trust_receipt":"x"})");
    RunStatus r;
    r.run_id = "s1";
    r.state = "running";
    r.stop_reason = "snap";
    r.recovery_required = true;
    auto out = t.plane().attach_runtime_recovery_if_present(r, false);
    EXPECT_EQ(out.worker_pid, 77);
    EXPECT_EQ(out.stop_reason, "snap");
    EXPECT_TRUE(out.recovery_required);
    EXPECT_EQ(out.logical_session_id, "ws");
    EXPECT_EQ(out.attempt, 2u);
    EXPECT_FALSE(out.trust_receipt);
    EXPECT_EQ(out.controls, (model::RunControls{true, false, false, std::nullopt}));

    RunStatus marbles;
    marbles.run_id = "s1";
    marbles.state = "completed";
    marbles.skill = "marbles";
    t.put("runtime_runs/s1/meta.json", R"({"prompt":"   "})");
    auto done = t.plane().attach_runtime_recovery_if_present(marbles, false);
    EXPECT_EQ(done.controls, (model::RunControls{false, false, true, std::nullopt}));
    marbles.skill = "x";
    EXPECT_FALSE(t.plane().attach_runtime_recovery_if_present(marbles, false).controls->retry);

    RunStatus unsafe;
    unsafe.run_id = "a b";
    EXPECT_EQ(t.plane().attach_runtime_recovery_if_present(unsafe, true), unsafe);

    RunStatus no_meta;
    no_meta.run_id = "none";
    no_meta.state = "running";
    no_meta.worker_pid = 5;
    auto refreshed = t.plane().attach_runtime_recovery_if_present(no_meta, true);
    EXPECT_EQ(refreshed.worker_alive, false);
}

TEST(DeliverySealFile, ReadsOnlyAUsableSeal) {
    TempHome t;
    struct Case {
        const char* text;
        bool seal;
    };
    const Case cases[] = {
        {R"({"seal_id":"s"})", true},
        {R"({"seal_id":""})", false},
        {R"({"schema":"x"})", false},
        {R"({"seal_id":5})", false},
        {R"({"seal_id":"s","branch":null})", false},
        {R"({"seal_id":"s","extra":{"a":1}})", true},
        {R"({"seal_id":"s","seal_id":"t"})", false},
        {R"(["a","s"])", true},
        {R"(["1","2","3","4","5","6","7","8","9","10","11","12","13"])", false},
        {R"({"seal_id":"s","run_id":"other"})", true},
    };
    for (const auto& c : cases) {
        t.put("runtime_runs/r1/delivery-seal.json", c.text);
        EXPECT_EQ(t.plane().read_seal_ref(" r1 ").has_value(), c.seal) << c.text;
    }
    EXPECT_FALSE(t.plane().read_seal_ref(".r1"));
    EXPECT_FALSE(t.plane().read_seal_ref("a/b"));
}

TEST(DeliverySealFile, LinkOutOfTheControlPlaneIsNotFollowed) {
    TempHome t;
    auto outside = t.put_home("outside/seal.json", R"({"seal_id":"s"})");
    fs::create_directories(t.cp() / "runtime_runs/r1");
    fs::create_symlink(outside, t.cp() / "runtime_runs/r1/delivery-seal.json");
    EXPECT_FALSE(t.plane().read_seal_ref("r1"));
}
