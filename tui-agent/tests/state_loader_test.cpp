#include <sys/stat.h>

#include <gtest/gtest.h>

#include "hoc/bounded_file.hpp"
#include "hoc/config.hpp"
#include "hoc/control_plane_state.hpp"
#include "support.hpp"

namespace hoc {
namespace {

using testing::write_file;

const RunSnapshot* find(const std::vector<RunSnapshot>& v, const std::string& id) {
    for (const auto& s : v)
        if (s.run_id == id) return &s;
    return nullptr;
}

TEST(StateLoader, MissingRootLoadsEmptyAsGiven) {
    auto r = ControlPlaneState::load("/nonexistent/cp/");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->root, fs::path("/nonexistent/cp/"));
    EXPECT_TRUE(r->runs.empty());
    EXPECT_TRUE(r->canonical_runs.empty());
}

TEST(StateLoader, ReadsRetainedFilesSafely) {
    auto tmp = testing::temp();
    fs::path cp = tmp / "control_plane";
    write_file(cp / "runs/a.json", R"({"run_id":"a","state":"completed","agent":"x","health":"stalled","mine":1})");
    write_file(cp / "runs/a2.json", R"({"run_id":"a","state":"completed"})");
    write_file(cp / "runs/b.json", R"({"run_id":"b","agent":7})");
    write_file(cp / "runs/c.JSON", R"({"run_id":"c"})");
    write_file(cp / "runs/.json", R"({"run_id":"d"})");
    write_file(cp / "runs/gone.json", R"({"run_id":"gone"})");
    write_file(cp / "runs/.archived/old.json", R"({"run_id":7})");
    write_file(cp / "runs/.archived/x.json", R"({"run_id":"gone"})");
    write_file(tmp / "outside.json", R"({"run_id":"outside"})");
    fs::create_symlink(tmp / "outside.json", cp / "runs/link.json");
    // A FIFO with a json name must neither hang the load nor stop it.
    ASSERT_EQ(::mkfifo((cp / "runs/pipe.json").c_str(), 0600), 0);

    auto r = ControlPlaneState::load(cp);
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_EQ(r->root, fs::canonical(cp));
    std::set<std::string> ids;
    for (const auto& s : r->runs) ids.insert(s.run_id);
    EXPECT_EQ(ids, (std::set<std::string>{"a", "gone"}));
    EXPECT_EQ(r->archived_run_ids, (std::set<std::string>{"old", "gone"}));
    EXPECT_EQ(find(r->canonical_runs, "gone"), nullptr);
    EXPECT_NE(find(r->runs, "gone"), nullptr);
}

TEST(StateLoader, RootThatIsALinkLoadsItsTarget) {
    auto tmp = testing::temp();
    write_file(tmp / "real/runs/a.json", R"({"run_id":"a"})");
    fs::create_directory_symlink(tmp / "real", tmp / "link");
    auto r = ControlPlaneState::load(tmp / "link");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->root, fs::canonical(tmp / "real"));
    EXPECT_EQ(r->runs.size(), 1u);
    write_file(tmp / "plain", "x");
    auto file = ControlPlaneState::load(tmp / "plain");
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file->root, tmp / "plain");
    EXPECT_TRUE(file->runs.empty());
}

TEST(StateLoader, ListingFailuresFailTheLoad) {
    auto tmp = testing::temp();
    fs::path cp = tmp / "control_plane";
    write_file(cp / "runs/.archived", "plain file");
    EXPECT_FALSE(ControlPlaneState::load(cp).ok());
}

TEST(StateLoader, RunsFolderThatIsALinkContributesNothing) {
    auto tmp = testing::temp();
    write_file(tmp / "elsewhere/a.json", R"({"run_id":"a"})");
    fs::create_directories(tmp / "control_plane");
    fs::create_directory_symlink(tmp / "elsewhere", tmp / "control_plane/runs");
    auto r = ControlPlaneState::load(tmp / "control_plane");
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->runs.empty());
}

TEST(StateLoader, OversizedFileIsSkippedAndReported) {
    auto tmp = testing::temp();
    fs::path cp = tmp / "control_plane";
    write_file(cp / "runs/ok.json", R"({"run_id":"ok"})");
    write_file(cp / "runs/big.json", R"({"run_id":"big","pad":")" + std::string(MAX_RECORD_FILE_BYTES, 'x') + "\"}");
    auto r = ControlPlaneState::load(cp);
    ASSERT_TRUE(r.ok());
    EXPECT_NE(find(r->runs, "ok"), nullptr);
    EXPECT_EQ(find(r->runs, "big"), nullptr);
    ASSERT_EQ(r->load_errors.size(), 1u);
    EXPECT_NE(r->load_errors[0].find("big.json"), std::string::npos);
}

TEST(StateLoader, TotalsAreBounded) {
    auto tmp = testing::temp();
    fs::path cp = tmp / "control_plane";
    for (int i = 0; i < 12; ++i)
        write_file(cp / ("runs/r" + std::to_string(i) + ".json"), R"({"run_id":"r)" + std::to_string(i) + R"("})");
    auto few = ControlPlaneState::load(cp, LoadLimits{.max_entries = 5});
    ASSERT_TRUE(few.ok());
    EXPECT_EQ(few->runs.size(), 5u);
    ASSERT_EQ(few->load_errors.size(), 1u);
    EXPECT_NE(few->load_errors[0].find("more than 5 files"), std::string::npos);
    auto small = ControlPlaneState::load(cp, LoadLimits{.max_bytes = 40});
    ASSERT_TRUE(small.ok());
    EXPECT_EQ(small->runs.size(), 2u);
    EXPECT_NE(small->load_errors.at(0).find("more than 40 bytes"), std::string::npos);
}

TEST(StateLoader, CountsInflightCanonicalRuns) {
    ControlPlaneState s;
    auto add = [&](std::string state, std::optional<std::string> health) {
        RunSnapshot r;
        r.run_id = state;
        r.state = state;
        if (health) r.extra["health"] = *health;
        s.canonical_runs.push_back(r);
    };
    add("running", std::nullopt);
    add("launching", "active");
    add("active", "stalled");
    add("completed", "active");
    EXPECT_EQ(s.canonical_active_count(), 2u);
    EXPECT_EQ(s.canonical_stalled_count(), 1u);
}

TEST(DefaultRoots, FollowHomeAndFirstExistingCandidate) {
    auto tmp = testing::temp();
    {
        testing::ScopedEnv h("HALCYRA_HOME", std::string(""));
        testing::ScopedEnv home("HOME", (tmp / "u").string());
        EXPECT_EQ(config::default_halcyra_home(), tmp / "u" / ".halcyra");
        EXPECT_EQ(config::default_state_root(), tmp / "u" / ".halcyra" / "control_plane");
    }
    testing::ScopedEnv h("HALCYRA_HOME", (tmp / "hh").string());
    fs::create_directories(tmp / "hh/state");
    EXPECT_EQ(config::default_state_root(), tmp / "hh" / "state");
    fs::create_directories(tmp / "hh/state/control-plane");
    EXPECT_EQ(config::default_state_root(), tmp / "hh" / "state/control-plane");
}

}  // namespace
}  // namespace hoc
