// The usage endpoint: query checks, the answer's form and unknown values.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "control/usage.hpp"
#include "server_support.hpp"

namespace hy::web::control {
namespace {

TEST(UsageFilter, CleaningTable) {
    struct Case {
        std::optional<std::string> raw;
        std::optional<std::string> value;
        bool refused;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false},
        {"  claude  ", "claude", false},
        {"   ", std::nullopt, false},
        {std::string(128, 'a'), std::string(128, 'a'), false},
        {std::string(129, 'a'), std::nullopt, true},
        {[] { std::string s; for (int i = 0; i < 43; ++i) s += "\xE2\x82\xAC"; return s; }(), std::nullopt, true},
        {"a\tb", std::nullopt, true},
        {"\tab\t", "ab", false},
        {"a\xC2\x85" "b", std::nullopt, true},
    };
    for (const auto& c : cases) {
        auto r = clean_filter(c.raw);
        EXPECT_EQ(r.value, c.value) << c.raw.value_or("(none)");
        EXPECT_EQ(r.refused, c.refused) << c.raw.value_or("(none)");
    }
}

TEST(UsageEndpoint, AnswersAndRefusals) {
    testing::Server s("home_basic");
    for (const char* id : {"u-1", "u-2"}) {
        testing::write_file(s.cp() / "runtime_runs" / id / "meta.json",
                            std::string(R"({"agent":"codex","completed_at":"2026-05-01T08:00:00Z","run_id":")") + id +
                                "\"}");
    }
    auto ok = s.get("/api/usage?window=all&cachebust=1");
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.header("cache-control"), "no-store");
    auto j = nlohmann::ordered_json::parse(ok.body);
    std::vector<std::string> keys;
    for (auto& [k, v] : j.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"schema", "generated_at", "filter", "runs", "totals", "dimensions",
                                              "unpricedModels", "local_sources", "recovery"}));
    ASSERT_GE(j["runs"].size(), 2u);
    // Usage that was never measured stays unknown, never zero.
    EXPECT_EQ(j["runs"][0]["tokens"]["tokens_total"]["value"], "unknown");
    EXPECT_EQ(j["runs"][0]["cost"]["amount"]["value"], "unknown");
    EXPECT_EQ(j["totals"]["runs_tokens_unknown"], j["runs"].size());
    struct Case {
        std::string query;
        std::string error;
    };
    for (const auto& c : std::vector<Case>{
             {"window=24H", "window must be one of 24h, 7d, 30d, all"},
             {"window=", "window must be one of 24h, 7d, 30d, all"},
             {"window=7d%20", "window must be one of 24h, 7d, 30d, all"},
             {"window=x&provider=" + std::string(200, 'p'), "window must be one of 24h, 7d, 30d, all"},
             {"provider=" + std::string(129, 'p'), "provider, agent and model filters must be at most 128 printable characters"},
             {"agent=a%09b", "provider, agent and model filters must be at most 128 printable characters"}}) {
        auto r = s.get("/api/usage?" + c.query);
        EXPECT_EQ(r.status, 400) << c.query;
        EXPECT_EQ(r.header("cache-control"), "no-store");
        EXPECT_EQ(nlohmann::json::parse(r.body), nlohmann::json({{"error", c.error}, {"schema", "halcyra.error.v1"}}))
            << c.query;
    }
    EXPECT_EQ(s.get("/api/usage?window=7d&window=30d").status, 400);
    auto filtered = nlohmann::json::parse(s.get("/api/usage?window=all&agent=%20codex%20").body);
    EXPECT_EQ(filtered["filter"]["agent"], "codex");
    EXPECT_FALSE(filtered["filter"].contains("provider"));
    for (auto& r : filtered["runs"]) EXPECT_EQ(r["agent"], "codex");
}

}  // namespace
}  // namespace hy::web::control
