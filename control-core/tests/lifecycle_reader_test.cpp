#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "home_support.hpp"

using namespace hy::control;
using namespace hy::control::reader;
using hy::control::testing::TempHome;
using hy::control::testing::iso;
using hy::control::testing::set_mtime;
using namespace std::chrono;

namespace {

std::string state(const std::string& id, const std::string& status, const std::string& updated_at,
                  const std::string& extra = "") {
    return R"({"run_id":")" + id + R"(","status":")" + status + R"(","updated_at":")" + updated_at + "\"" + extra + "}";
}

}  // namespace

TEST(LifecycleReader, ResolveChecksIdAndRecord) {
    TempHome t;
    auto now = text::now_utc();
    t.put("lifecycle_runs/lc1/state.json", state("lc1", "completed", iso(now)));
    auto r = t.plane().resolve_lifecycle_run("  lc1 ");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->execution_state, model::ExecutionState::Exited);
    EXPECT_EQ(r->state_path, (t.cp() / "lifecycle_runs/lc1/state.json").native());
    t.put("lifecycle_runs/lc2/state.json", state("other", "running", iso(now)));
    EXPECT_FALSE(t.plane().resolve_lifecycle_run("lc2"));
    t.put("lifecycle_runs/lc3/state.json", state("lc3", "running", iso(now)) + " {}");
    EXPECT_FALSE(t.plane().resolve_lifecycle_run("lc3"));
    t.put("lifecycle_runs/lc4/state.json", state("lc4", "running", iso(now)) + "\n\n");
    EXPECT_TRUE(t.plane().resolve_lifecycle_run("lc4"));
    for (const char* bad : {"", ".lc1", "a/b", "../lifecycle_runs/lc1"}) EXPECT_FALSE(t.plane().resolve_lifecycle_run(bad));
}

TEST(LifecycleReader, AbandonmentOfRunsWithoutALiveOwner) {
    TempHome t;
    auto now = text::now_utc();
    t.probe().alive = {77};
    auto project = [&](const std::string& text) {
        auto run = model::lifecycle_run_from_text(text);
        EXPECT_TRUE(run.ok());
        return t.plane().project_lifecycle_read(*run, t.cp() / "lifecycle_runs/x/state.json", now);
    };
    EXPECT_EQ(project(state("x", "completed", "")).status, "completed");
    EXPECT_EQ(project(state("x", "running", iso(now - seconds{1200}))).status, "running");
    auto old = project(state("x", "running", iso(now - seconds{1201}), R"(,"human_controls":["approve"],"pid":0,"owner_pid":2147483648)"));
    EXPECT_EQ(old.status, "abandoned");
    EXPECT_EQ(old.error, "no live owner for 20m");
    EXPECT_TRUE(old.human_controls.empty());
    EXPECT_EQ(project(state("x", "running", iso(now - hours{5}), R"(,"launcher_pid":77)")).status, "running");
    EXPECT_EQ(project(state("x", "running", "garbage")).error, "no live owner for unknown age");
    EXPECT_EQ(project(state("x", "running", " " + iso(now))).error, "no live owner for unknown age");
    EXPECT_EQ(project(state("x", "abandoned", iso(now - hours{3}))).error, "no live owner for 3h");

    // A blank time falls back on the record file's own time.
    auto file = t.put("lifecycle_runs/fresh/state.json", state("fresh", "running", ""));
    set_mtime(file, now - seconds{5});
    auto fresh = t.plane().resolve_lifecycle_run("fresh");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->status, "running");
}

TEST(LifecycleReader, UpdatedAtIsTheRecordFileTime) {
    TempHome t;
    auto file = t.put("lifecycle_runs/a/state.json", state("a", "completed", ""));
    set_mtime(file, *text::parse_rfc3339("2025-03-01T09:30:00.25Z"));
    auto run = t.plane().resolve_lifecycle_run("a");
    ASSERT_TRUE(run);
    EXPECT_EQ(t.plane().lifecycle_run_updated_at(*run), "2025-03-01T09:30:00.250+00:00");
    model::LifecycleRun escaping;
    escaping.run_id = "..";
    EXPECT_EQ(t.plane().lifecycle_run_updated_at(escaping), "");
}

TEST(LifecycleReader, DouIndexFromReportFrontMatter) {
    TempHome t;
    struct Case {
        const char* text;
        std::optional<std::int64_t> index;
    };
    const Case cases[] = {
        {"---\ntitle: x\ndou_index: 4\n---\n", 4},
        {"# heading\n---\ndou_index: 4\n---\n", std::nullopt},
        {"---\r\ndou_index: '3'\r\n---\r\n", 3},
        {"---\ndou_index: \"0\"\n", 0},
        {"---\ndou_index: three\ndou_index: 5\n---\n", std::nullopt},
        {"---\n---\ndou_index: 5\n", std::nullopt},
        {"---\ndou_index: +3\n---\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto p = t.put("r.md", c.text);
        EXPECT_EQ(report_dou_index(p), c.index) << c.text;
    }

    auto stage_report = t.put_home("elsewhere/stage.md", "---\ndou_index: 7\n---\n");
    t.put("lifecycle_runs/lc/report.md", "---\ndou_index: 2\n---\n");
    auto run = model::lifecycle_run_from_text(R"({"run_id":"lc","stages":[{"launch":{"report":"  )" +
                                              stage_report.native() + R"(  "}}]})");
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(t.plane().lifecycle_dou_index_from_reports(*run), 7);
    t.put_home("elsewhere/stage.md", "no front matter");
    EXPECT_EQ(t.plane().lifecycle_dou_index_from_reports(*run), 2);
}

TEST(LifecycleListings, OrderFiltersAndAppend) {
    TempHome t;
    auto now = text::now_utc();
    auto put = [&](const std::string& dir, const std::string& text, seconds age) {
        auto p = t.put("lifecycle_runs/" + dir + "/state.json", text);
        set_mtime(p, now - age);
    };
    put("a", state("done", "completed", iso(now)), seconds{30});
    put("b", state("live", "running", iso(now)), seconds{20});
    put("c", state("old", "running", iso(now - hours{2})), seconds{10});
    put("d", state("has blank", "completed", iso(now)), seconds{5});
    put("e", state("", "completed", iso(now)), seconds{1});
    put("f", state("done", "completed", iso(now)), seconds{40});
    t.put("lifecycle_runs/plain", "x");

    auto runs = t.plane().load_lifecycle_runs();
    std::vector<std::string> ids;
    for (const auto& r : runs) ids.push_back(r.run_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"old", "live", "done", "done"}));
    EXPECT_EQ(runs[0].status, "abandoned");

    auto recent = t.plane().load_recent_lifecycle_run_summaries();
    ASSERT_EQ(recent.size(), 5u);
    EXPECT_EQ(recent[0].run_id, "has blank");

    std::vector<RunStatus> list;
    RunStatus known;
    known.run_id = "live";
    list.push_back(known);
    t.plane().append_discoverable_lifecycle_runs(list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].run_id, "old");
    EXPECT_EQ(list[1].health, "stalled");
    EXPECT_EQ(list[1].last_error, "no live owner");
    EXPECT_EQ(list[2].run_id, "done");
    EXPECT_EQ(list[2].health, "final");
}

TEST(LifecycleListings, ActiveRunsShowUnknownHealthAndStaleOnesAreLeftOut) {
    TempHome t;
    t.probe().alive = {9};
    auto now = text::now_utc();
    auto p = t.put("lifecycle_runs/a/state.json", state("act", "running", "", R"(,"pid":9)"));
    set_mtime(p, now - seconds{10});
    auto q = t.put("lifecycle_runs/b/state.json", state("stale", "running", "", R"(,"pid":9)"));
    set_mtime(q, now - hours{1});
    std::vector<RunStatus> list;
    t.plane().append_discoverable_lifecycle_runs(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].run_id, "act");
    EXPECT_EQ(list[0].health, "unknown");
}

TEST(LifecycleReader, ALargeReportIsReadOnlyForItsFrontMatter) {
    TempHome t;
    auto report = t.put_home("elsewhere/big.md", "---\ndou_index: 12\n---\n");
    {
        int fd = ::open(report.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{512} << 20), 0);  // a sparse body
        ::close(fd);
    }
    auto run = model::lifecycle_run_from_text(R"({"run_id":"lc","report_path":")" + report.native() + R"("})");
    ASSERT_TRUE(run.ok());
    struct rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    EXPECT_EQ(t.plane().lifecycle_dou_index_from_reports(*run), 12);
    struct rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64L * 1024);

    // A value cut by the limit is not read as a shorter number.
    std::string padded = "---\n" + std::string(8192 - 4 - 13, '#') + "\ndou_index: 345\n---\n";
    t.put_home("elsewhere/cut.md", padded);
    EXPECT_EQ(report_dou_index(t.home() / "elsewhere/cut.md"), std::nullopt);
}
