#include "hy_live_runs.hpp"

#include "http_stub.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace korrin::hy_live_runs {
namespace {

TEST(LiveRuns, ControlStateBecomesSortedCardsPerBucket) {
    auto cards = parse_control_state(R"({"active_runs":[{"run_id":"b","worker_pid":7},{"run_id":"a","task_title":null}],
        "stalled_runs":[{"run_id":"0","root":"/work/org/myrepo/2026_1118/plans/p1"}],"other":1})");
    ASSERT_TRUE(cards) << cards.error();
    ASSERT_EQ(cards->size(), 3u);
    EXPECT_EQ((*cards)[0].run_id, "a");
    EXPECT_EQ((*cards)[1].run_id, "b");
    EXPECT_EQ((*cards)[1].census_bucket, "current");
    EXPECT_EQ((*cards)[2].census_bucket, "stalled");
    EXPECT_EQ((*cards)[2].repo, "myrepo");
    LiveRunsSnapshot snap{"http://h:1", std::nullopt, {(*cards)[0], (*cards)[1]}};
    EXPECT_EQ(snap.payload(),
              R"({"schema":"hy.live-runs.v1","server_url":"http://h:1","runs":[{"run_id":"a","agent":"","skill":"",)"
              R"("mode":"","root":"","repo":"","operator_session":"","health":"","execution_state":"","proof_state":"",)"
              R"("delivery_state":"","started_at":"","census_bucket":"current"},{"run_id":"b","agent":"","skill":"",)"
              R"("mode":"","root":"","repo":"","operator_session":"","health":"","execution_state":"","proof_state":"",)"
              R"("delivery_state":"","started_at":"","worker_pid":7,"census_bucket":"current"}]})");

    for (const char* bad : {R"({"stalled_runs":[]})", R"({"active_runs":[{"agent":"x"}]})",
                            R"({"active_runs":[{"run_id":"a","worker_pid":"7"}]})", R"({"active_runs":[]} x)", "[]"}) {
        auto r = parse_control_state(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().rfind("invalid Halcyra control-state response: ", 0), 0u) << r.error();
    }
}

TEST(LiveRuns, RepoIsTheFolderBeforeTheDateFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"/work/org/myrepo/2026_1118/plans/p1", "myrepo"}, {"/src/project", "project"}, {"/", "/"}, {"", ""}};
    for (auto [root, repo] : cases) EXPECT_EQ(repo_from_root(root), repo) << root;
}

TEST(LiveRuns, OriginsAreBareHttpOrigins) {
    EXPECT_EQ(validate_server_origin("http://127.0.0.1:4000/", "x").value(), "http://127.0.0.1:4000/");
    EXPECT_EQ(validate_server_origin("https://example.org", "x").value(), "https://example.org/");
    for (const char* bad : {"http://h/path", "http://h/?q=1", "http://h/#f", "http://u@h/", "http://u:p@h/", "ftp://h/"}) {
        auto r = validate_server_origin(bad, "HY_SERVER_URL");
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(),
                  "invalid HY_SERVER_URL: expected an HTTP(S) origin without credentials, path, query, or fragment");
    }
    EXPECT_EQ(validate_server_origin("not a url", "x").error().rfind("invalid x: ", 0), 0u);
}

TEST(LiveRuns, SettingsGiveTheOrigin) {
    const std::filesystem::path p = "/cfg/halcyra/config.toml";
    const std::pair<const char*, const char*> cases[] = {
        {"", "http://127.0.0.1:3024"},
        {"[other]\nx = 1\n", "http://127.0.0.1:3024"},
        {"[server]\nbind_host = \"::1\"\nport = 4000\n", "http://[::1]:4000"},
        {"[server]\nbind_host = \"[::1]\"\n", "http://[::1]:3024"},
        {"[server]\nbind_host = \"::1\"\npublic_url = \" https://pub.example \"\n", "https://pub.example"},
    };
    for (auto [text, want] : cases) EXPECT_EQ(origin_from_settings(text, p).value(), want) << text;
    for (const char* bad : {"[server]\nextra = 1\n", "server = 3\n", "[server]\nport = 70000\n", "[server\n"}) {
        auto r = origin_from_settings(bad, p);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().rfind("invalid Halcyra settings at /cfg/halcyra/config.toml: ", 0), 0u) << r.error();
    }
}

TEST(LiveRuns, SettingsFileFollowsTheConfigHome) {
    ::setenv("HOME", "/home/u", 1);
    ::setenv("XDG_CONFIG_HOME", "~/cfg", 1);
    EXPECT_EQ(settings_file_path(), "/home/u/cfg/halcyra/config.toml");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(settings_file_path(), "/home/u/.config/halcyra/config.toml");
}

TEST(LiveRuns, PayloadIsSentOnlyWhenItChanges) {
    LiveRunsPoll poll;
    using Outcome = Result<std::pair<std::string, std::vector<LiveRunCard>>, std::string>;
    Outcome down = Err(std::string("Halcyra Server request failed: refused"));
    EXPECT_EQ(poll.next_payload(down), std::optional<std::string>(R"({"schema":"hy.live-runs.v1","available":false,"runs":[]})"));
    EXPECT_EQ(poll.next_payload(down), std::nullopt);
    Outcome up = std::pair<std::string, std::vector<LiveRunCard>>{"http://127.0.0.1:3024/", {}};
    EXPECT_EQ(poll.next_payload(up), std::optional<std::string>(R"({"schema":"hy.live-runs.v1","server_url":"http://127.0.0.1:3024","runs":[]})"));
    EXPECT_EQ(poll.next_payload(up), std::nullopt);
}

TEST(LiveRuns, FetchChecksTheStatusAndBoundsTheBody) {
    {
        testing::StubServer ok("201 Created", R"({"active_runs":[{"run_id":"r1"}]})");
        auto cards = fetch_live_runs_from(ok.origin());
        ASSERT_TRUE(cards) << cards.error();
        EXPECT_EQ(cards->size(), 1u);
    }
    {
        testing::StubServer missing("404 Not Found", "{}");
        auto r = fetch_live_runs_from(missing.origin());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Halcyra Server returned HTTP 404 for " + missing.origin() + "api/control/state");
    }
    {
        testing::StubServer flood("200 OK", std::string(MAX_BODY_BYTES + 1, ' '));
        auto r = fetch_live_runs_from(flood.origin());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().rfind("cannot read Halcyra Server response: ", 0), 0u) << r.error();
    }
}

}  // namespace
}  // namespace korrin::hy_live_runs
