// Provider quota documents, their parsers and the quota endpoint.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "control/quota.hpp"
#include "server_support.hpp"

namespace hy::web::control::quota {
namespace {

using nlohmann::json;

TEST(QuotaText, TruncateAndTokens) {
    EXPECT_EQ(truncate(std::string(180, 'a')), std::string(180, 'a'));
    EXPECT_EQ(truncate(std::string(181, 'a')), std::string(180, 'a') + "\xE2\x80\xA6");
    std::string two;
    for (int i = 0; i < 181; ++i) two += "\xC3\xA9";
    EXPECT_EQ(truncate(two), two.substr(0, 360) + "\xE2\x80\xA6");
    struct Case {
        std::uint64_t n;
        std::string text;
    };
    for (const auto& c : std::vector<Case>{{999, "999"}, {1000, "1k"}, {1500, "2k"}, {2500, "2k"}, {999999, "1000k"},
                                           {1000000, "1.0M"}, {1250000, "1.2M"}})
        EXPECT_EQ(format_tokens(c.n), c.text) << c.n;
}

TEST(QuotaParsers, RatioBarsTable) {
    struct Case {
        json window;
        std::string text, level;
        bool has_ratio;
    };
    for (const auto& c : std::vector<Case>{{{{"usedRatio", 0.849}}, "85%", "ok", true},
                                           {{{"usedRatio", 0.85}}, "85%", "warn", true},
                                           {{{"usedRatio", 1.3}}, "100%", "blocked", true},
                                           {{{"usedRatio", "0.5"}}, "\xE2\x80\x94", "unknown", false}}) {
        auto b = ratio_bar(json{{"limit5h", c.window}}, "limit5h");
        ASSERT_TRUE(b);
        EXPECT_EQ(b->label, "5h");
        EXPECT_EQ(b->text, c.text) << c.window;
        EXPECT_EQ(b->level, c.level) << c.window;
        EXPECT_EQ(b->ratio.has_value(), c.has_ratio) << c.window;
    }
    EXPECT_FALSE(ratio_bar(json{{"limit", 3}}, "limit"));
}

TEST(QuotaParsers, ProviderFormats) {
    auto agy = parse_agy("agy", json::parse(R"({"quota":{"status":"resource_exhausted","reset_in":"3h"}})"));
    EXPECT_EQ(agy.headline, "EXHAUSTED");
    EXPECT_EQ(agy.status, "blocked");
    EXPECT_EQ(agy.detail, "reset 3h");
    EXPECT_EQ(parse_agy("agy", json::parse(R"({"quota":{"status":"OK","last_success_ts":999}})")).observed_epoch, std::nullopt);
    EXPECT_EQ(parse_agy("agy", json::parse(R"({"quota":{"status":"OK","last_success_ts":1700000000123}})")).observed_epoch,
              1700000000u);
    auto empty = parse_agy("agy", json::object());
    EXPECT_EQ(empty.headline, "no status");
    EXPECT_EQ(empty.detail, "snapshot has no session metrics");

    EXPECT_EQ(parse_fleet("cursor", json{{"status", "Unavailable"}}).headline, "unmeasured");
    EXPECT_EQ(parse_fleet("cursor", json{{"status", "unavailable"}}).headline, "cloud-only");
    auto metered = parse_fleet("claude", json::parse(R"({"limit":{},"daily":{"usedRatio":0.9}})"));
    EXPECT_EQ(metered.headline, "\xE2\x80\x94");
    EXPECT_EQ(metered.status, "warn");
    EXPECT_EQ(metered.detail, "limit \xE2\x80\x94 \xC2\xB7 daily 90%");
    auto tokens = parse_fleet("codex", json::parse(R"({"metrics":{"processed_total":1.5e6,"fleet_processed_total":2000}})"));
    EXPECT_EQ(tokens.tokens, 2000u);

    EXPECT_EQ(parse_kimi("kimi", json{{"kind", "OK"}}).detail, "snapshot has no usage windows");
    auto err = parse_kimi("kimi", json{{"limit5h", {{"usedRatio", 0.1}}}});
    EXPECT_EQ(err.headline, "error");
    EXPECT_EQ(err.detail, "quota snapshot error");
    EXPECT_EQ(err.bars.size(), 1u);
    EXPECT_EQ(parse_kimi("kimi", json{{"kind", "ok"}, {"last_poll_error", "timeout"}}).detail,
              "snapshot has no usage windows \xC2\xB7 poll timeout");
}

TEST(QuotaFiles, ReadingIsBoundedAndNeverFollowsLinks) {
    auto tmp = platform::TempFolder::create("hy-quota").value();
    auto p = tmp.path() / "q.json";
    testing::write_file(p, std::string(MAX_QUOTA_FILE - 2, ' ') + "{}");
    EXPECT_TRUE(std::holds_alternative<Loaded>(read_file(p, "l")));
    testing::write_file(p, std::string(MAX_QUOTA_FILE - 1, ' ') + "{}");
    EXPECT_EQ(std::get<Failed>(read_file(p, "l")).message, "quota file is too large");
    testing::write_file(p, "");
    EXPECT_EQ(std::get<Failed>(read_file(p, "l")).message.rfind("invalid quota JSON: ", 0), 0u);
    testing::write_file(p, "[]");
    EXPECT_EQ(std::get<Failed>(read_file(p, "l")).message, "quota JSON must be an object");
    testing::write_file(tmp.path() / "real.json", "{}");
    std::filesystem::create_symlink(tmp.path() / "real.json", tmp.path() / "link.json");
    EXPECT_EQ(std::get<Failed>(read_file(tmp.path() / "link.json", "l")).message, "quota path is a symlink");
    ASSERT_EQ(::mkfifo((tmp.path() / "fifo.json").c_str(), 0600), 0);
    EXPECT_TRUE(std::holds_alternative<Failed>(read_file(tmp.path() / "fifo.json", "l")));
    EXPECT_TRUE(std::holds_alternative<Missing>(read_file(tmp.path() / "none.json", "l")));
}

TEST(QuotaEndpoint, ProvidersFiltersAndRefresh) {
    testing::Server s("", {"HALCYRA_CLAUDE_QUOTA_JSON=   ", "HALCYRA_CODEX_QUOTA_JSON=  {\"limit\":{\"usedRatio\":0.5},\"ts\":1}"});
    auto r = s.get("/api/usage/quota");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("cache-control"), "no-store");
    auto j = json::parse(r.body);
    ASSERT_EQ(j["agents"].size(), 8u);
    EXPECT_FALSE(j.contains("refresh"));
    EXPECT_EQ(j["agents"][0]["source"], "~/.halcyra/telemetry/agy/quota.json");
    EXPECT_EQ(j["agents"][0]["state"], "absent");
    EXPECT_EQ(j["agents"][1]["state"], "absent");  // blank variable: absent, not a read of ""
    EXPECT_EQ(j["agents"][2]["source"], "HALCYRA_CODEX_QUOTA_JSON");
    EXPECT_EQ(j["agents"][2]["state"], "stale");
    testing::write_file(s.home() / "telemetry" / "kimi" / "quota.json", "not json");
    EXPECT_EQ(json::parse(s.get("/api/usage/quota?agent=kimi").body)["agents"][0]["state"], "malformed");

    struct Case {
        std::string query;
        std::vector<std::string> ids;
    };
    for (const auto& c : std::vector<Case>{{"agent=AGY", {"agy"}},
                                           {"agent=%20agy", {}},
                                           {"provider=anthropic", {"claude"}},
                                           {"provider=Claude", {"claude"}},
                                           {"pool=Anthropic", {"claude"}}}) {
        auto a = json::parse(s.get("/api/usage/quota?" + c.query).body)["agents"];
        std::vector<std::string> ids;
        for (auto& x : a) ids.push_back(x["id"]);
        EXPECT_EQ(ids, c.ids) << c.query;
    }
    EXPECT_EQ(json::parse(s.get("/api/usage/quota?agent=all").body)["agents"].size(), 8u);
    EXPECT_EQ(s.get("/api/usage/quota?agent=agy&agent=claude").status, 400);
    for (const std::string no : {"refresh=yes", "refresh=TRUE", "refresh="})
        EXPECT_FALSE(json::parse(s.get("/api/usage/quota?" + no).body).contains("refresh")) << no;
    auto refreshed = json::parse(s.get("/api/usage/quota?refresh=1&agents=Codex,%20claude,,ALL&agent=codex").body);
    ASSERT_TRUE(refreshed.contains("refresh"));
    ASSERT_EQ(refreshed["refresh"]["agents"].size(), 2u);
    EXPECT_EQ(refreshed["refresh"]["agents"][0]["agent"], "claude");
    EXPECT_EQ(refreshed["refresh"]["agents"][1]["agent"], "codex");
    EXPECT_EQ(json::parse(s.get("/api/usage/quota?refresh=%20true%20&agents=all").body)["refresh"]["agents"].size(), 8u);
    // A refresh asked for by a page of another site is refused.
    EXPECT_EQ(s.get("/api/usage/quota?refresh=1", {{"Origin", "http://attacker.example"}}).status, 403);
    EXPECT_EQ(s.get("/api/usage/quota?refresh=1", {{"Sec-Fetch-Site", "cross-site"}}).status, 403);
    EXPECT_EQ(s.get("/api/usage/quota?refresh=1", {{"Origin", "http://" + s.host()}}).status, 200);
}

}  // namespace
}  // namespace hy::web::control::quota
