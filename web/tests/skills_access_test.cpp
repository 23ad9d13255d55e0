// The local-access rule of the skill, settings and intent-search routes.
#include <gtest/gtest.h>

#include "server_support.hpp"
#include "skills_access/guard.hpp"

namespace hy::web::skills_access {
namespace {

Address ip(const char* s) { return boost::asio::ip::make_address(s); }

TEST(SkillsAccess, LocalPeer) {
    const std::string UNKNOWN = "the ORVANE corpus is private to this host and the peer address is unknown";
    const std::string REMOTE = "the ORVANE corpus is private to this host; open it from the machine running hy-server";
    struct Case {
        std::optional<const char*> peer;
        const char* site;
        std::optional<std::string> refusal;
    } cases[] = {
        {"127.0.0.2", "192.168.1.5", std::nullopt},     {"::ffff:127.0.0.1", "0.0.0.0", std::nullopt},
        {"::1", "127.0.0.1", std::nullopt},             {"192.168.1.9", "0.0.0.0", REMOTE},
        {"192.168.1.9", "127.0.0.1", REMOTE},           {"192.168.1.5", "192.168.1.5", std::nullopt},
        {"::ffff:192.168.1.5", "192.168.1.5", std::nullopt}, {"192.168.1.6", "192.168.1.5", REMOTE},
        {std::nullopt, "127.0.0.1", UNKNOWN},
    };
    for (const auto& c : cases) {
        std::optional<Address> peer;
        if (c.peer) peer = ip(*c.peer);
        EXPECT_EQ(local_peer_access(peer, ip(c.site)), c.refusal) << c.peer.value_or("none") << " " << c.site;
    }
}

http::Request request(std::string method, std::string target, std::vector<http::Header> headers, std::string peer = "127.0.0.1") {
    http::Request r;
    r.method = std::move(method);
    r.target = std::move(target);
    r.path = r.target.substr(0, r.target.find('?'));
    r.headers = std::move(headers);
    r.peer = std::move(peer);
    return r;
}

TEST(SkillsAccess, AccessRule) {
    auto site = boost::asio::ip::tcp::endpoint(ip("127.0.0.1"), 3024);
    const http::Header host{"Host", "localhost:3024"};
    const http::Header origin{"Origin", "http://localhost:3024"};
    struct Case {
        http::Request req;
        bool allowed;
        const char* why;
    } cases[] = {
        {request("GET", "/skills", {host}), true, "plain GET"},
        {request("GET", "/skills?x=1", {{"Host", "LOCALHOST:3024"}}), true, "host in capitals"},
        {request("GET", "/skills", {{"Host", "[::1]:3024"}}), true, "IPv6 loopback host"},
        {request("GET", "/skills", {{"Host", "localhost"}}), false, "no port counts as 80"},
        {request("GET", "/skills", {{"Host", "evil.example:3024"}}), false, "foreign name"},
        {request("GET", "/skills", {{"Host", "u@localhost:3024"}}), false, "user information"},
        {request("GET", "/skills", {{"Host", "localhost:"}}), false, "trailing colon"},
        {request("GET", "/skills", {host, host}), false, "two Host headers"},
        {request("GET", "/skills", {host}, "192.168.1.9"), false, "remote peer"},
        {request("GET", "/skills", {host}, ""), false, "unknown peer"},
        {request("GET", "http://localhost:3024/skills", {host}), false, "absolute-form target"},
        {request("GET", "/%73kills", {{"Host", "evil:3024"}}), false, "encoded skill path"},
        {request("POST", "/api/skills/file", {host, origin}), true, "same-origin POST"},
        {request("POST", "/api/settings", {host, origin, {"Sec-Fetch-Site", "same-origin"}}), true, "settings POST"},
        {request("POST", "/api/settings", {host, origin, {"Sec-Fetch-Site", "same-site"}}), false, "same-site fetch"},
        {request("POST", "/api/settings", {host, {"Origin", "http://localhost:3024/"}}), false, "origin with a path"},
        {request("POST", "/api/settings", {host, {"Origin", "https://localhost:3024"}}), false, "https origin"},
        {request("POST", "/api/settings", {host, {"Origin", "null"}}), false, "null origin"},
        {request("POST", "/api/settings", {host, {"Origin", "http://127.0.0.1:3024"}}), false, "origin host differs"},
        {request("POST", "/api/settings", {host}), false, "no origin"},
        {request("DELETE", "/skills/x", {host}), false, "other method"},
        {request("GET", "/api/orvane/search?q=x", {{"Host", "evil:3024"}}), false, "search endpoint covered"},
        {request("GET", "/api/skills/files", {{"Host", "evil:1"}}), true, "not a guarded path"},
        {request("GET", "/settings", {{"Host", "evil:1"}}), true, "the settings page itself"},
    };
    for (const auto& c : cases) {
        auto r = refusal(c.req, site);
        EXPECT_EQ(!r, c.allowed) << c.why;
        if (r) {
            EXPECT_EQ(r->status, 403);
            EXPECT_EQ(r->body, "Skills are available only from this machine.");
            EXPECT_EQ(r->header("Cache-Control").value_or(""), "no-store");
        }
    }
    auto lan = boost::asio::ip::tcp::endpoint(ip("192.168.1.5"), 3024);
    EXPECT_FALSE(refusal(request("GET", "/skills", {{"Host", "192.168.1.5:3024"}}, "192.168.1.5"), lan));
}

TEST(SkillsAccess, SettingsOverHttp) {
    testing::Server s("home_basic");
    auto origin = "http://" + s.host();
    auto config = s.temp() / "config" / "halcyra" / "config.toml";
    auto post = [&](const std::string& body, std::vector<std::pair<std::string, std::string>> extra = {}) {
        std::vector<std::pair<std::string, std::string>> h{{"Content-Type", "application/x-www-form-urlencoded"}};
        h.insert(h.end(), extra.begin(), extra.end());
        return s.request("POST", "/api/settings", h, body);
    };
    std::string fields = "hy_loom_url=http%3A%2F%2Flocalhost%3A7000&slack_console_url=&agents=codex&permissions=&runtime=&isolation=vm&git_identity=&git_remote=";
    EXPECT_EQ(post(fields).status, 403);  // no Origin: not the hub's own page
    auto saved = post(fields, {{"Origin", origin}});
    EXPECT_EQ(saved.status, 303);
    EXPECT_EQ(saved.header("location"), "/settings");
    ASSERT_TRUE(std::filesystem::exists(config));
    auto refused = post("hy_loom_url=&slack_console_url=&agents=&permissions=&runtime=&isolation=VM&git_identity=&git_remote=",
                        {{"Origin", origin}});
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.body, "isolation must be Worktrees, vm, or cloud");
    EXPECT_EQ(post("agents=x", {{"Origin", origin}}).status, 400);
    auto page = s.get("/settings");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("value=\"http://localhost:7000\""), std::string::npos);
    EXPECT_NE(page.body.find("<option value=\"vm\" selected>vm</option>"), std::string::npos);
    EXPECT_NE(page.body.find("<p class=\"control-plane-meta\" id=\"settings-read-error\"></p>"), std::string::npos);
}

}  // namespace
}  // namespace hy::web::skills_access
