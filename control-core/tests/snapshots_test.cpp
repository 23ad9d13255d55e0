#include <gtest/gtest.h>

#include "home_support.hpp"
#include "reader/quarantine.hpp"

using namespace hy::control;
using namespace hy::control::reader;
using hy::control::testing::TempHome;
using hy::control::testing::iso;

namespace {

std::string snapshot(const std::string& id, const std::string& updated_at, const std::string& extra = "") {
    return R"({"run_id":")" + id + R"(","state":"running","agent":"claude","skill":"impl","mode":"solo","root":"/w",
        "operator_session":"w","latest_report":"","latest_transcript":"","last_error":"","updated_at":")" +
           updated_at + R"(","started_at":"","health":"active","source":"snapshot","lock_present":false)" + extra + "}";
}

}  // namespace

TEST(Snapshots, LoadFiltersAndOrders) {
    TempHome t;
    t.put("runs/a.json", snapshot("a", "2024-05-01T09:00:00Z"));
    t.put("runs/b.json", snapshot("b", "2024-05-01T10:00:00+02:00"));
    t.put("runs/c.b.json", snapshot("c", "2024-05-01T11:00:00Z"));
    t.put("runs/x.JSON", snapshot("x", "2024-05-01T12:00:00Z"));
    t.put("runs/.json", snapshot("dot", "2024-05-01T12:00:00Z"));
    t.put("runs/blank.json", snapshot("a b", "2024-05-01T12:00:00Z"));
    t.put("runs/bad.json", "{");
    t.put("runs/copy.json", snapshot("a", "2024-05-01T09:00:00Z"));
    t.put("runs/none.json", snapshot("n", "2024-05-01"));
    t.put("runtime_runs/a/delivery-seal.json", R"({"seal_id":"seal-a"})");
    auto runs = t.plane().load_snapshots();
    std::vector<std::string> ids;
    for (const auto& r : runs) ids.push_back(r.run_id);
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_EQ(ids[0], "c");
    EXPECT_EQ(ids[1], "a");
    EXPECT_EQ(ids[2], "a");
    EXPECT_EQ(ids[3], "b");  // 08:00 UTC
    EXPECT_EQ(ids[4], "n");
    EXPECT_EQ(runs[1].seal->seal_id, "seal-a");
    EXPECT_TRUE(runs[0].controls);
}

TEST(Snapshots, LookupOrder) {
    TempHome t;
    auto now = text::now_utc();
    t.put("runs/a.json", snapshot("b", iso(now)));
    t.put("runtime_runs/rt/meta.json", R"({"status":"running"})");
    t.put("runtime_runs/rt/delivery-seal.json", R"({"seal_id":"s"})");
    t.put("lifecycle_runs/lc/state.json", R"({"run_id":"lc","status":"completed"})");
    auto plane = t.plane();
    EXPECT_FALSE(plane.lookup_run("a"));
    auto b = plane.lookup_run(" b ");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->run_id, "b");
    auto rt = plane.lookup_run("rt");
    ASSERT_TRUE(rt);
    EXPECT_EQ(rt->source, "runtime_runs");
    EXPECT_EQ(rt->seal->seal_id, "s");
    auto lc = plane.lookup_run("lc");
    ASSERT_TRUE(lc);
    EXPECT_EQ(lc->source, "lifecycle_runs");
    EXPECT_FALSE(lc->seal);
    const std::vector<std::string> bad_ids{"", "-a", ".a", "_a", "a/b", "a b", std::string(256, 'a')};
    for (const auto& bad : bad_ids) EXPECT_FALSE(plane.lookup_run(bad)) << bad;
}

TEST(Snapshots, ALinkOutOfTheControlPlaneIsNotRead) {
    TempHome t;
    auto outside = t.put_home("elsewhere/x.json", snapshot("x", "2024-05-01T09:00:00Z"));
    fs::create_directories(t.cp() / "runs");
    fs::create_symlink(outside, t.cp() / "runs/x.json");
    EXPECT_TRUE(t.plane().load_snapshots().empty());
    EXPECT_FALSE(t.plane().lookup_run("x"));
}

TEST(Routing, MapOfRuntimeRuns) {
    TempHome t;
    t.put("runtime_runs/b/meta.json", R"({"run_id":" b\n","agent":"a","halcyra_session_id":" ","workspace_session_id":"w"})");
    t.put("runtime_runs/a10/meta.json", R"({"run_id":"a10","halcyra_session_id":"h","workspace_session_id":"w"})");
    t.put("runtime_runs/a9/meta.json", R"({"run_id":"a9"})");
    t.put("runtime_runs/case/meta.json", R"({"run_id":"Case"})");
    t.put("runtime_runs/nul/meta.json", R"({"run_id":"nul","root":null})");
    t.put("runtime_runs/dup/meta.json", R"({"run_id":"dup","agent":"a","agent":"b"})");
    t.put("runtime_runs/dupx/meta.json", R"({"run_id":"dupx","x":1,"x":2})");
    t.put("runtime_runs/bom/meta.json", "\xEF\xBB\xBF{\"run_id\":\"bom\"}");
    t.put("runtime_runs/_x/meta.json", R"({"run_id":"_x"})");
    fs::create_directory_symlink(t.cp() / "runtime_runs/a9", t.cp() / "runtime_runs/link");
    auto map = t.plane().load_run_routing();
    std::vector<std::string> keys;
    for (const auto& [k, v] : map) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"a10", "a9", "b", "dupx"}));
    EXPECT_EQ(map["b"].workspace_session_id, " ");
    EXPECT_EQ(map["a10"].workspace_session_id, "h");
}

TEST(Quarantine, TestFamiliesAndRecency) {
    auto run = [](std::string id, std::string root = "/w", std::string updated = "") {
        RunStatus r;
        r.run_id = std::move(id);
        r.root = std::move(root);
        r.updated_at = std::move(updated);
        return r;
    };
    std::vector<RunStatus> runs{run("t1-research-a", "/tmp/pytest-of-me/x"), run("t1"), run("t1-marbles-b"),
                                run("t1-anything"), run("t10"), run("keep")};
    quarantine_test_runs(runs);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].run_id, "t10");

    RunStatus smoke = run("s");
    smoke.agent = "doctor-smoke";
    smoke.mode = "doctor";
    EXPECT_TRUE(run_has_test_provenance(smoke));
    smoke.mode = "other";
    EXPECT_FALSE(run_has_test_provenance(smoke));
    RunStatus win = run("w");
    win.latest_report = "C:\\work\\artifacts\\local\\test_x\\report.md";
    EXPECT_TRUE(run_has_test_provenance(win));

    model::Event e;
    e.payload = nlohmann::json{{"meta", "/x/pytest-of-a/m.json"}};
    EXPECT_TRUE(event_has_test_provenance(e, "/home/u"));
    EXPECT_FALSE(event_has_test_provenance(e, "/tmp/pytest-of-u/home"));
    e.payload = nlohmann::json{{"other", "/x/pytest-of-a/m.json"}};
    EXPECT_FALSE(event_has_test_provenance(e, "/home/u"));

    std::vector<RunStatus> order{run("a", "", "2024-05-01T09:00:00Z"), run("b", "", "2024-05-01T10:00:00+02:00"),
                                 run("c", "", "2024-05-01"), run("d", "", "1969-12-31T00:00:00Z"),
                                 run("e", "", "2024-05-01T09:00:00Z")};
    sort_recent_first(order);
    std::string ids;
    for (const auto& r : order) ids += r.run_id;
    EXPECT_EQ(ids, "aebcd");
}
