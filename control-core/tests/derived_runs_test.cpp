#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <map>

#include "home_support.hpp"

using namespace hy::control;
using namespace hy::control::reader;
using hy::control::testing::TempHome;

namespace {

const text::Instant NOW = *text::parse_rfc3339("2024-05-01T12:00:00Z");

std::map<std::string, RunStatus> by_id(const std::vector<RunStatus>& runs) {
    std::map<std::string, RunStatus> m;
    for (const auto& r : runs) m.emplace(r.run_id, r);
    return m;
}

std::size_t index_of(const std::vector<RunStatus>& runs, const std::string& id) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].run_id == id) return i;
    }
    return runs.size();
}

}  // namespace

TEST(DerivedRuns, MixedHome) {
    TempHome t;
    t.copy_fixture("home_mixed");
    auto runs = t.plane().derived_runs(NOW);
    auto m = by_id(runs);
    std::vector<std::string> ids;
    for (const auto& [id, r] : m) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::string>{"arch-run", "ev-run", "lc-done", "lock-run", "m-run", "meta-run",
                                             "rt-fresh", "snap-done", "snap-run", "snap-stopped"}));

    const auto& snap = m["snap-run"];
    EXPECT_EQ(snap.health, "stalled");
    EXPECT_EQ(snap.liveness, "pid_gone");
    EXPECT_TRUE(snap.recovery_required);
    EXPECT_EQ(snap.worker_pid, 31337);
    EXPECT_EQ(snap.latest_report, "/work/repo/report.md");
    EXPECT_EQ(snap.updated_at, "2024-05-01T11:59:30Z");
    EXPECT_TRUE(snap.lock_present);
    EXPECT_EQ(snap.controls->native_resume_candidate, (model::NativeResumeCandidate{"claude", "sess-1"}));

    EXPECT_EQ(m["ev-run"].state, "created");
    EXPECT_EQ(m["ev-run"].agent, "gemini");
    EXPECT_EQ(m["ev-run"].health, "active");
    EXPECT_EQ(m["arch-run"].agent, "kimi");
    EXPECT_EQ(m["arch-run"].source, "event-stream");

    const auto& orphan = m["meta-run"];
    EXPECT_EQ(orphan.state, "failed");
    EXPECT_EQ(orphan.health, "final");
    EXPECT_EQ(orphan.process_truth, "orphaned");
    EXPECT_EQ(orphan.process_truth_reason, "orphaned_no_live_process");
    EXPECT_EQ(orphan.completed_at, "2024-05-01T11:20:00+00:00");
    EXPECT_EQ(orphan.last_error, "No live process remains for this old run. Observe its transcript or archive it.");
    EXPECT_EQ(orphan.controls, (model::RunControls{false, false, false, std::nullopt}));

    EXPECT_EQ(m["lock-run"].health, "active");
    EXPECT_EQ(m["lock-run"].liveness, "lock_present");
    EXPECT_EQ(m["m-run"].state, "paused");
    EXPECT_EQ(m["m-run"].health, "stalled");
    EXPECT_EQ(m["snap-stopped"].health, "final");
    EXPECT_EQ(m["snap-stopped"].controls, (model::RunControls{false, false, false, std::nullopt}));
    EXPECT_EQ(m["rt-fresh"].source, "runtime_runs");
    EXPECT_EQ(m["lc-done"].source, "lifecycle_runs");

    EXPECT_LT(index_of(runs, "snap-run"), index_of(runs, "ev-run"));
    EXPECT_LT(index_of(runs, "ev-run"), index_of(runs, "meta-run"));
    EXPECT_LT(index_of(runs, "meta-run"), index_of(runs, "snap-stopped"));
}

TEST(DerivedRuns, LiveWorkersFromEventsKeepARunActive) {
    TempHome t;
    t.probe().alive = {4242};
    t.put("events.jsonl",
          R"({"ts":"2024-05-01T11:00:00Z","run_id":"w","kind":"launch","message":"","payload":{"worker_pid":"4242"}})"
          "\n"
          R"({"ts":"2024-05-01T11:00:00Z","run_id":"d","kind":"launch","message":"","payload":{"worker_pid":4242,"owner_pid":7}})"
          "\n");
    auto m = by_id(t.plane().derived_runs(NOW));
    EXPECT_EQ(m["w"].worker_alive, true);
    EXPECT_EQ(m["w"].health, "active");
    // Controls set by the event stay as they were: the event said nothing of stopping.
    EXPECT_EQ(m["w"].controls, (model::RunControls{true, false, false, std::nullopt}));
    EXPECT_EQ(m["d"].health, "active");  // the worker pid itself is alive
}

TEST(DerivedRuns, EntryOperations) {
    TempHome t;
    t.copy_fixture("home_mixed");
    auto plane = t.plane();
    auto snap = plane.derived_run(" snap-run ", NOW);
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->health, "stalled");
    EXPECT_FALSE(plane.derived_run("a/b", NOW));
    auto quarantined = plane.derived_run("pytest-run", NOW);
    ASSERT_TRUE(quarantined);  // answered by the lookup
    EXPECT_EQ(quarantined->run_id, "pytest-run");

    TempHome empty;
    EXPECT_TRUE(empty.plane().derived_runs(NOW).empty());
    EXPECT_FALSE(empty.plane().derived_run("x", NOW));
}

TEST(StateView, MixedHome) {
    TempHome t;
    t.copy_fixture("home_mixed");
    auto view = t.plane().read_state_view();
    std::vector<std::string> active;
    for (const auto& r : view.active_runs) active.push_back(r.run_id);
    std::sort(active.begin(), active.end());
    EXPECT_EQ(active, (std::vector<std::string>{"rt-fresh", "snap-run"}));
    EXPECT_TRUE(view.stalled_runs.empty());
    EXPECT_EQ(view.warnings, (std::vector<std::string>{"snap-run still has a live lock but no report artifact yet.",
                                                       "snap-stopped looks stalled (stopped)."}));
    EXPECT_EQ(view.settlement, (model::SettlementBoard{2, 1, 0, 1, 0, 1, 2}));
    EXPECT_EQ(view.events.size(), 7u);
    EXPECT_EQ(view.events.front().run_id, "  ");
    EXPECT_EQ(view.run_routing.size(), 2u);
    EXPECT_EQ(view.recent_runs.size(), 5u);
}

TEST(StateView, EmptyHomeAndLimits) {
    TempHome t;
    auto empty = t.plane().read_state_view();
    EXPECT_TRUE(empty.recent_runs.empty());
    EXPECT_EQ(empty.settlement, model::SettlementBoard{});

    for (int i = 0; i < 13; ++i) {
        std::string id = "s" + std::to_string(10 + i);
        t.put("runs/" + id + ".json",
              R"({"run_id":")" + id + R"(","state":"running","agent":"a","skill":"s","mode":"m","root":"/w",)"
              R"("operator_session":"w","latest_report":"","latest_transcript":"","last_error":"","updated_at":"2024-05-01T10:)" +
                  std::to_string(10 + i) + R"(:00Z","started_at":"","health":"stalled","source":"s","lock_present":false})");
    }
    auto view = t.plane().read_state_view();
    EXPECT_EQ(view.recent_runs.size(), 12u);
    EXPECT_EQ(view.stalled_runs.size(), 13u);
    EXPECT_EQ(view.warnings.size(), 6u);
    EXPECT_EQ(view.warnings[0], "s22 looks stalled (running).");
}

namespace {

long max_rss_kib() {
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

std::string launch_line(const std::string& id, const std::string& kind = "launch") {
    return R"({"ts":"2024-05-01T11:00:00Z","run_id":")" + id + R"(","kind":")" + kind +
           R"(","message":"","payload":{}})" "\n";
}

}  // namespace

TEST(DerivedRuns, HostileEventLinesAreSkippedAndTheRestKept) {
    TempHome t;
    std::string text = launch_line("before") + "{\"run_id\":\"\xff\xfe\"}\n" + launch_line("after") +
                       std::string(300 * 1024, 'x') + "\n" + launch_line("last") +
                       launch_line("before", "scaffold.artifact.saved") +
                       launch_line("phantom", "scaffold.artifact.saved");
    t.put("events.jsonl", text);
    auto m = by_id(t.plane().derived_runs(NOW));
    EXPECT_EQ(m.count("before"), 1u);
    EXPECT_EQ(m.count("after"), 1u);
    EXPECT_EQ(m.count("last"), 1u);
    EXPECT_EQ(m.count("phantom"), 0u);  // plan-store events make no runs
}

TEST(DerivedRuns, AHugeLineWithoutALineFeedCostsNoMemory) {
    TempHome t;
    auto path = t.put("events.jsonl", launch_line("first"));
    constexpr off_t HUGE_LINE = 256 << 20;
    {
        int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, HUGE_LINE), 0);  // a sparse tail of NUL bytes
        ::close(fd);
    }
    long before = max_rss_kib();
    auto m = by_id(t.plane().derived_runs(NOW));
    EXPECT_EQ(m.count("first"), 1u);
    EXPECT_LT(max_rss_kib() - before, 64L * 1024);
}
