#include <gtest/gtest.h>

#include "home_support.hpp"
#include "reader/discovery.hpp"
#include "reader/normalize_event.hpp"
#include "reader/raw_records.hpp"

using namespace hy::control;
using namespace hy::control::reader;
using hy::control::testing::TempHome;
using hy::control::testing::iso;
using hy::control::testing::set_mtime;
using namespace std::chrono;

TEST(Discovery, NameFilters) {
    for (const char* ok : {"x.meta.json", ".meta.json"}) EXPECT_TRUE(iter_meta_files(ok)) << ok;
    EXPECT_FALSE(iter_meta_files("meta.json"));
    for (const char* ok : {"run.lock", "a.b.lock"}) EXPECT_TRUE(iter_lock_files(ok)) << ok;
    for (const char* bad : {".lock", "lock", "x.LOCK", "x.lock.bak"}) EXPECT_FALSE(iter_lock_files(bad)) << bad;
    EXPECT_TRUE(iter_marbles_state_files("state.json"));
    EXPECT_FALSE(iter_marbles_state_files("State.json"));
}

TEST(Discovery, WalksRealFoldersOnlyAndSeesNewFiles) {
    TempHome t;
    t.put_home("artifacts/a/one.meta.json", "{}");
    t.put_home("artifacts/.hidden/two.meta.json", "{}");
    t.put_home("artifacts/skip.json", "{}");
    t.put_home("elsewhere/three.meta.json", "{}");
    fs::create_directory_symlink(t.home() / "elsewhere", t.home() / "artifacts/link");
    fs::create_directories(t.home() / "artifacts" / "odd\xFF");
    t.put_home("artifacts/odd\xFF/four.meta.json", "{}");
    t.put_home(std::string("artifacts/bad\xFF.meta.json"), "{}");
    auto found = rglob(t.home() / "artifacts", iter_meta_files);
    std::vector<std::string> names;
    for (const auto& p : found) names.push_back(p.filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"four.meta.json", "one.meta.json", "two.meta.json"}));

    // A listing cached while its folder is settled is refreshed once it changes.
    auto dir = t.home() / "artifacts/a";
    set_mtime(dir, text::now_utc() - seconds{10});
    EXPECT_EQ(rglob(dir, iter_meta_files).size(), 1u);
    t.put_home("artifacts/a/five.meta.json", "{}");
    set_mtime(dir, text::now_utc() - seconds{9});
    EXPECT_EQ(rglob(dir, iter_meta_files).size(), 2u);

    EXPECT_TRUE(rglob(t.home() / "missing", iter_meta_files).empty());
    auto plain = t.put_home("plainfile", "x");
    EXPECT_TRUE(rglob(plain, iter_meta_files).empty());
}

TEST(Discovery, RegularRawPathAndArchivedIds) {
    TempHome t;
    std::unordered_map<std::string, bool> memo;
    auto direct = t.put_home("artifacts/x.meta.json", "{}");
    EXPECT_TRUE(regular_raw_path(t.home(), direct, memo));
    auto real = t.put_home("artifacts/sub/y.meta.json", "{}");
    EXPECT_TRUE(regular_raw_path(t.home(), real, memo));
    fs::create_symlink(real, t.home() / "artifacts/z.meta.json");
    EXPECT_FALSE(regular_raw_path(t.home(), t.home() / "artifacts/z.meta.json", memo));
    fs::create_directories(t.home() / "elsewhere");
    t.put_home("elsewhere/w.meta.json", "{}");
    fs::create_directory_symlink(t.home() / "elsewhere", t.home() / "artifacts/linked");
    memo.clear();
    EXPECT_FALSE(regular_raw_path(t.home(), t.home() / "artifacts/linked/w.meta.json", memo));
    EXPECT_FALSE(regular_raw_path(t.home() / "artifacts/sub", t.home() / "elsewhere/w.meta.json", memo));

    for (const char* name : {"abc.json", ".json", "a b.json", "-x.json", "ok.txt"}) t.put(std::string("runs/.archived/") + name, "");
    auto ids = t.plane().archived_run_ids();
    EXPECT_EQ(ids, (std::unordered_set<std::string>{"abc"}));
}

TEST(RawRecords, LockFiles) {
    TempHome t;
    auto now = text::now_utc();
    auto lock = t.put_home("locks/a.lock", "run_id =  r1  \nstatus=\nstarted=" + iso(now - seconds{1300}) +
                                               "\r\nmode=\nruntime=tmux\n=x\nagent==y\nstatus=\n");
    auto r = record_from_lock_file(lock, now);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->run_id, "r1");
    EXPECT_EQ(r->state, "running");
    EXPECT_EQ(r->mode, "tmux");
    EXPECT_EQ(r->agent, "=y");
    EXPECT_EQ(r->health, "stalled");
    EXPECT_EQ(r->source, "lock");
    EXPECT_EQ(r->liveness, "lock_present");
    EXPECT_TRUE(r->lock_present);
    EXPECT_EQ(r->controls, (model::RunControls{true, false, false, std::nullopt}));
    EXPECT_EQ(record_from_lock_file(t.put_home("locks/b.lock", "run_id=x\nstatus=stopped\n"), now)->health, "final");
    EXPECT_FALSE(record_from_lock_file(t.put_home("locks/c.lock", "run_id=   \n"), now));
    EXPECT_FALSE(record_from_lock_file(t.put_home("locks/d.lock", "status=running\n"), now));
}

TEST(RawRecords, MarblesStates) {
    TempHome t;
    auto now = text::now_utc();
    auto done = t.put_home("marbles/m/state.json",
                           R"({"run_id":"m1","status":"completed","loops":[{"report":"r1"},["r2","t2","why"]]})");
    auto r = record_from_marbles_file(done, now);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->health, "final");
    EXPECT_EQ(r->process_truth, "terminal");
    EXPECT_EQ(r->latest_report, "r2");
    EXPECT_EQ(r->last_error, "why");
    EXPECT_EQ(r->mode, "steered");
    EXPECT_EQ(r->controls, (model::RunControls{false, false, true, std::nullopt}));
    auto running = t.put_home("marbles/n/state.json", R"({"run_id":"m2","status":"running","started_at":")" +
                                                          iso(now - seconds{30}) + R"(","failure_hint":"hint","current_loop":-2})");
    auto s = record_from_marbles_file(running, now);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->updated_at, s->started_at);
    EXPECT_EQ(s->health, "active");
    EXPECT_EQ(s->last_error, "hint");
    EXPECT_EQ(s->current_loop, -2);
    for (const char* bad : {R"({"run_id":"x","current_loop":"3"})", R"({"run_id":"x","loops":null})",
                            R"({"run_id":"x","current_loop":1.5})", R"({"run_id":"  "})"}) {
        EXPECT_FALSE(record_from_marbles_file(t.put_home("marbles/bad/state.json", bad), now)) << bad;
    }
    auto arr = t.put_home("marbles/arr/state.json", R"(["m3","codex"])");
    EXPECT_EQ(record_from_marbles_file(arr, now)->agent, "codex");
}

TEST(RawRecords, MetaFiles) {
    TempHome t;
    auto now = text::now_utc();
    auto meta = t.put_home("artifacts/a.meta.json", R"({"run_id":"m","status":"running","exit_code":1,"prompt":"go"})");
    auto r = record_from_meta_file(meta, now);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->health, "final");
    EXPECT_EQ(r->controls, (model::RunControls{false, false, true, std::nullopt}));
    EXPECT_FALSE(record_from_meta_file(t.put_home("artifacts/b.meta.json", R"({"run_id":"  "})"), now));
}

TEST(NormalizeEvent, DefaultsAndKinds) {
    auto now = *text::parse_rfc3339("2024-05-01T12:00:00Z");
    auto ev = [](std::string kind, nlohmann::json payload = nlohmann::json::object(), std::string ts = "2024-05-01T11:59:00Z") {
        model::Event e;
        e.ts = std::move(ts);
        e.run_id = " r1 ";
        e.kind = std::move(kind);
        e.message = "boom";
        e.payload = std::move(payload);
        return e;
    };
    auto r = normalize_event(ev("note"), nullptr, now);
    EXPECT_EQ(r.run_id, "r1");
    EXPECT_EQ(r.state, "unknown");
    EXPECT_EQ(r.agent, "unknown");
    EXPECT_EQ(r.source, "event-stream");
    EXPECT_EQ(r.started_at, r.updated_at);
    EXPECT_EQ(r.health, "active");
    ASSERT_TRUE(r.controls);

    EXPECT_EQ(normalize_event(ev("lifecycle:running"), nullptr, now).state, "running");
    EXPECT_EQ(normalize_event(ev("lifecycle:"), nullptr, now).state, "");
    EXPECT_EQ(normalize_event(ev("Launch"), nullptr, now).state, "unknown");
    EXPECT_EQ(normalize_event(ev("launch"), nullptr, now).state, "created");
    EXPECT_EQ(normalize_event(ev("x", {{"state", 3}}), nullptr, now).state, "3");
    EXPECT_EQ(normalize_event(ev("state", {{"state", "failed"}}), nullptr, now).last_error, "");
    EXPECT_EQ(normalize_event(ev("x", {{"state", "failed"}}), nullptr, now).last_error, "boom");

    auto stop = normalize_event(ev("audit:stop", {{"accepted", true}}), nullptr, now);
    EXPECT_EQ(stop.state, "stopped");
    EXPECT_EQ(stop.health, "final");
    EXPECT_EQ(stop.liveness, "terminal");
    EXPECT_EQ(stop.controls, (model::RunControls{false, false, false, std::nullopt}));
    EXPECT_EQ(normalize_event(ev("audit:stop", {{"accepted", "true"}}), nullptr, now).state, "unknown");
}

TEST(NormalizeEvent, PreviousValuesAndLenientPayload) {
    auto now = *text::parse_rfc3339("2024-05-01T12:00:00Z");
    RunStatus prev;
    prev.run_id = "r1";
    prev.state = "running";
    prev.agent = "claude";
    prev.worker_pid = 1;
    prev.attempt = 4;
    prev.settlement_verdict = model::SettlementVerdict::Failed;
    model::Event e;
    e.ts = "2024-05-01T11:00:00Z";
    e.run_id = "r1";
    e.kind = "x";
    struct Case {
        nlohmann::json payload;
        std::optional<std::int64_t> worker;
        std::optional<std::uint64_t> attempt;
    };
    const Case cases[] = {
        {{{"worker_pid", " 4242 "}, {"attempt", "+5"}}, 4242, 5},
        {{{"worker_pid", "+5"}, {"attempt", -1}}, 1, 4},
        {{{"worker_pid", 1.5}, {"attempt", 1.5}}, 1, 4},
        {{{"worker_pid", -7}}, -7, 4},
    };
    for (const auto& c : cases) {
        e.payload = c.payload;
        auto r = normalize_event(e, &prev, now);
        EXPECT_EQ(r.worker_pid, c.worker) << c.payload.dump();
        EXPECT_EQ(r.attempt, c.attempt) << c.payload.dump();
        EXPECT_EQ(r.agent, "claude");
        EXPECT_EQ(r.state, "running");
    }
    e.payload = {{"settlement_tui", " X "}, {"settlement_verdict", true}, {"worker_alive", "yes"}, {"continuity", "x"}};
    auto r = normalize_event(e, &prev, now);
    EXPECT_EQ(r.settlement_tui, model::SettlementTui::X);
    EXPECT_EQ(r.settlement_verdict, model::SettlementVerdict::Failed);
    EXPECT_FALSE(r.worker_alive);
    EXPECT_FALSE(r.continuity);

    e.payload = {{"heartbeat_at", "2024-05-01T11:40:00Z"}};
    EXPECT_EQ(normalize_event(e, &prev, now).health, "active");
    e.payload = {{"heartbeat_at", "2024-05-01T11:39:59Z"}};
    EXPECT_EQ(normalize_event(e, &prev, now).health, "stalled");
    e.payload = {{"health", "active"}, {"state", "completed"}};
    EXPECT_EQ(normalize_event(e, &prev, now).health, "final");
    e.payload = {{"health", "stalled"}, {"heartbeat_at", "2024-05-01T11:59:00Z"}};
    EXPECT_EQ(normalize_event(e, &prev, now).health, "stalled");

    RunStatus stopped = prev;
    stopped.state = "stopped";
    stopped.stop_reason = "user";
    stopped.updated_at = "2024-05-01T10:00:00Z";
    stopped.liveness = "";
    e.payload = {{"state", "running"}};
    auto kept = normalize_event(e, &stopped, now);
    EXPECT_EQ(kept.state, "stopped");
    EXPECT_EQ(kept.updated_at, "2024-05-01T10:00:00Z");
    EXPECT_EQ(kept.liveness, "");
    stopped.stop_reason = "  ";
    EXPECT_EQ(normalize_event(e, &stopped, now).state, "running");
}
