// The control API over HTTP against a fixture home.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "control/state.hpp"
#include "server_support.hpp"

namespace hy::web::testing {
namespace {

using nlohmann::json;

class ControlApi : public SharedServer<ControlApi> {};

std::vector<std::string> keys_in_order(const std::string& object_text) {
    auto j = nlohmann::ordered_json::parse(object_text);
    std::vector<std::string> keys;
    for (auto& [k, v] : j.items()) keys.push_back(k);
    return keys;
}

TEST_F(ControlApi, HealthAndState) {
    auto health = server->get("/api/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, R"({"schema":"halcyra.health.v1","status":"ok","version":"4.5.4+g9af7de19"})");
    auto state = server->get("/api/control/state");
    EXPECT_EQ(state.status, 200);
    EXPECT_EQ(state.header("content-type"), "application/json");
    EXPECT_EQ(keys_in_order(state.body),
              (std::vector<std::string>{"control_plane", "generated_at", "active_runs", "stalled_runs", "recent_runs",
                                        "warnings", "events", "settlement_counts"}));
    auto j = json::parse(state.body);
    EXPECT_EQ(j["control_plane"], server->cp().string());
    EXPECT_EQ(j["settlement_counts"]["scope"], "retained_control_plane_snapshots");
    // A second request inside the fresh period is the same cached envelope.
    EXPECT_EQ(json::parse(server->get("/api/control/state").body)["generated_at"], j["generated_at"]);
}

TEST_F(ControlApi, RunsAndOneRun) {
    auto runs = server->get("/api/control/runs?limit=5");
    EXPECT_EQ(runs.status, 200);
    auto j = json::parse(runs.body);
    EXPECT_EQ(keys_in_order(runs.body), (std::vector<std::string>{"control_plane", "count", "runs"}));
    EXPECT_EQ(j["count"], j["runs"].size());
    bool found = false;
    for (auto& r : j["runs"]) found = found || r["run_id"] == "r-alpha";
    EXPECT_TRUE(found);
    auto one = server->get("/api/control/runs/r-alpha");
    EXPECT_EQ(one.status, 200);
    auto keys = keys_in_order(one.body);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(json::parse(one.body)["run_id"], "r-alpha");
    EXPECT_EQ(server->get("/api/control/runs/%20r-alpha%20").status, 200);
    struct Case {
        std::string segment, message;
    };
    for (const auto& c : std::vector<Case>{{"nope", "run not found: nope"},
                                           {"%20abc%20", "run not found:  abc "},
                                           {"a!b", "run not found: a!b"},
                                           {std::string(256, 'a'), "run not found: " + std::string(256, 'a')}}) {
        auto r = server->get("/api/control/runs/" + c.segment);
        EXPECT_EQ(r.status, 404) << c.segment;
        EXPECT_EQ(json::parse(r.body), json({{"error", c.message}})) << c.segment;
    }
    EXPECT_EQ(server->get("/api/control/runs/%ff").status, 400);
}

TEST_F(ControlApi, Lifecycle) {
    auto list = json::parse(server->get("/api/control/lifecycle").body);
    EXPECT_EQ(list["count"], list["lifecycle_runs"].size());
    ASSERT_GE(list["lifecycle_runs"].size(), 1u);
    for (auto& s : list["lifecycle_runs"]) {
        EXPECT_EQ(s.size(), 23u);
        EXPECT_TRUE(s.contains("exit_code"));
        EXPECT_TRUE(s.contains("schema"));
    }
    auto one = server->get("/api/control/lifecycle/lc-open");
    EXPECT_EQ(one.status, 200);
    auto rec = json::parse(one.body);
    EXPECT_EQ(rec["run_id"], "lc-open");
    EXPECT_TRUE(rec["parent_run_id"].is_null());
    EXPECT_TRUE(rec["stages"].is_array());
    auto missing = server->get("/api/control/lifecycle/%20nope");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(json::parse(missing.body)["error"], "lifecycle run not found:  nope");
}

TEST_F(ControlApi, TranscriptAndSearch) {
    auto t = server->get("/api/control/runs/r-alpha/transcript");
    EXPECT_EQ(t.status, 200);
    EXPECT_EQ(t.header("cache-control"), "no-store");
    auto j = json::parse(t.body);
    EXPECT_EQ(j["available"], true);
    EXPECT_EQ(j["body"], "line one\nred line\nThe Needle is here\nlast line\n");
    auto none = json::parse(server->get("/api/control/runs/r-beta/transcript").body);
    EXPECT_EQ(none, json({{"available", false}, {"body", ""}, {"run_id", "r-beta"}, {"truncated", false}}));
    for (const std::string bad : {"a%2Fb", "a%20b", "-x"}) {
        auto r = server->get("/api/control/runs/" + bad + "/transcript");
        EXPECT_EQ(r.status, 400) << bad;
        EXPECT_EQ(r.header("cache-control"), "") << bad;
        EXPECT_EQ(json::parse(r.body)["error"], "invalid run id");
    }
    struct Case {
        std::string query;
        std::size_t total, count;
        std::uint64_t limit;
    };
    for (const auto& c : std::vector<Case>{{"", 1, 1, 50},
                                           {"q=NEEDLE", 1, 1, 50},
                                           {"q=%20%20", 1, 1, 50},
                                           {"q=nothing-matches", 0, 0, 50},
                                           {"q=codex", 0, 0, 50},  // r-beta matches but has no transcript
                                           {"limit=0", 1, 1, 1},
                                           {"limit=500&offset=7", 1, 0, 200}}) {
        auto r = server->get("/api/control/transcripts?" + c.query);
        EXPECT_EQ(r.status, 200) << c.query;
        EXPECT_EQ(r.header("cache-control"), "no-store");
        auto s = json::parse(r.body);
        EXPECT_EQ(s["total"], c.total) << c.query;
        EXPECT_EQ(s["count"], c.count) << c.query;
        EXPECT_EQ(s["limit"], c.limit) << c.query;
    }
    auto hit = json::parse(server->get("/api/control/transcripts?q=needle").body);
    EXPECT_NE(hit["items"][0]["snippet"].get<std::string>().find("Needle"), std::string::npos);
    EXPECT_EQ(server->get("/api/control/transcripts?q=a&q=b").status, 400);
    EXPECT_EQ(server->get("/api/control/transcripts?limit=abc").status, 400);
}

TEST_F(ControlApi, TranscriptsNeverFollowLinksOrBlock) {
    auto dir = server->cp() / "runtime_runs";
    write_file(server->home() / "outside.log", "SECRET");
    std::filesystem::create_directories(dir / "r-link");
    std::filesystem::create_symlink(server->home() / "outside.log", dir / "r-link" / "transcript.human.log");
    std::filesystem::create_directory_symlink(server->home(), dir / "r-dirlink");
    std::filesystem::create_directories(dir / "r-fifo");
    ASSERT_EQ(::mkfifo((dir / "r-fifo" / "transcript.human.log").c_str(), 0600), 0);
    for (const std::string id : {"r-link", "r-dirlink", "r-fifo"}) {
        auto r = json::parse(server->get("/api/control/runs/" + id + "/transcript").body);
        EXPECT_EQ(r["available"], false) << id;
    }
}

TEST_F(ControlApi, LongTranscriptsAreTailed) {
    std::string big;
    for (int i = 0; i < 5000; ++i) big += "line " + std::to_string(i) + "\n";
    write_file(server->cp() / "runtime_runs" / "r-long" / "transcript.human.log", big);
    auto j = json::parse(server->get("/api/control/runs/r-long/transcript").body);
    EXPECT_EQ(j["truncated"], true);
    std::string body = j["body"];
    EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 160);
    EXPECT_EQ(body.substr(body.size() - 10), "line 4999\n");
}

TEST_F(ControlApi, DashboardJson) {
    auto r = server->get("/api/control/dashboard");
    EXPECT_EQ(r.status, 200);
    auto keys = keys_in_order(r.body);
    EXPECT_EQ(keys.front(), "server_status");
    EXPECT_EQ(keys.back(), "cartolin_report");
    auto j = json::parse(r.body);
    EXPECT_EQ(j["server_status"], "healthy");
    EXPECT_EQ(j["control_status"], "available");
    EXPECT_EQ(j["workspace_status"], "not_initialized");
}

TEST(StateCache, RebuildFlagAlwaysClears) {
    auto tmp = platform::TempFolder::create("hy-state").value();
    auto root = tmp.path() / "control_plane";
    auto first = control::state_payload(root, hy::control::text::now_utc());
    EXPECT_FALSE(control::state_needs_refresh(root));
    control::age_state_cache_for_tests(std::chrono::seconds(15));
    EXPECT_TRUE(control::state_needs_refresh(root));
    control::start_state_refresh(root);
    for (int i = 0; i < 500 && control::state_refresh_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(control::state_refresh_running());
    EXPECT_FALSE(control::state_needs_refresh(root));
    // The same folder written with a trailing "/" shares the entry.
    auto again = control::state_payload(root.string() + "/", hy::control::text::now_utc());
    EXPECT_EQ(again.generated_at, control::state_payload(root, hy::control::text::now_utc()).generated_at);
}

}  // namespace
}  // namespace hy::web::testing
