// Providers' own quota windows: filtering, checking and the summary fields.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <text/rfc3339.hpp>

#include "control/quota_windows.hpp"
#include "server_support.hpp"

namespace hy::web::control::quota {
namespace {

using nlohmann::json;

constexpr std::int64_t NOW = 1767225600;  // 2026-01-01T00:00:00Z

std::string at(std::int64_t epoch) {
    return hy::control::text::format_rfc3339_utc(hy::control::text::Instant(std::chrono::seconds(epoch)));
}

json window(double used, std::uint64_t minutes = 300) {
    return json{{"used_ratio", used}, {"window_minutes", minutes}, {"observed_at", at(NOW - 10)}, {"resets_at", NOW + 3600}};
}

std::optional<QuotaFields> project(const json& quota, WindowQuery query = {}) {
    QuotaFields parsed;
    parsed.tokens = 42;
    parsed.headline = "parser's";
    return project_windows("anthropic", parsed, quota, query, NOW);
}

json with(json w, const char* key, json value) {
    w[key] = std::move(value);
    return w;
}

TEST(QuotaWindows, EachWindowIsCheckedAndLabelled) {
    struct Case {
        const char* name;
        json window;
        std::optional<std::string> label, level;  // no label: the window is skipped
    };
    const Case cases[] = {
        {"5h", window(0.4, 300), "5h", "ok"},
        {"7d", window(0.4, 10080), "7d", "ok"},
        {"1d", window(0.4, 1440), "1d", "ok"},
        {"90m", window(0.4, 90), "90m", "ok"},
        {"zero minutes", window(0.4, 0), {}, {}},
        {"fractional minutes", with(window(0.4), "window_minutes", 2.5), {}, {}},
        {"full", window(1.0), "5h", "blocked"},
        {"integer one", with(window(0), "used_ratio", 1), "5h", "blocked"},
        {"warn edge", window(0.85), "5h", "warn"},
        {"just below warn", window(0.8499), "5h", "ok"},
        {"above one", window(1.2), {}, {}},
        {"negative", window(-0.1), {}, {}},
        {"60 s ahead", with(window(0.4), "observed_at", at(NOW + 60)), "5h", "ok"},
        {"61 s ahead", with(window(0.4), "observed_at", at(NOW + 61)), {}, {}},
        {"resets when observed", with(window(0.4), "resets_at", NOW - 10), {}, {}},
        {"bad time", with(window(0.4), "observed_at", "yesterday"), {}, {}},
        {"negative reset", with(window(0.4), "resets_at", -5), {}, {}},
        {"consistent remaining", with(window(0.25), "remaining_ratio", 0.74), "5h", "ok"},
        {"inconsistent remaining", with(window(0.25), "remaining_ratio", 0.72), {}, {}},
        {"remaining out of range", with(window(0.25), "remaining_ratio", 1.5), "5h", "ok"},
        {"marked stale", with(window(0.4), "stale", true), "5h", "unknown"},
        {"old observation", with(window(0.4), "observed_at", at(NOW - 301)), "5h", "unknown"},
        {"already reset", with(with(window(0.4), "observed_at", at(NOW - 100)), "resets_at", NOW), "5h", "unknown"},
        {"not an object", json(3), {}, {}},
    };
    for (const auto& c : cases) {
        auto f = project(json{{"windows", json::array({c.window})}});
        ASSERT_TRUE(f) << c.name;
        if (!c.label) {
            EXPECT_TRUE(f->bars.empty()) << c.name;
            EXPECT_EQ(f->headline, "unmeasured quota") << c.name;
            EXPECT_EQ(f->detail, "No valid native quota-window observation") << c.name;
            continue;
        }
        ASSERT_EQ(f->bars.size(), 1u) << c.name;
        EXPECT_EQ(f->bars[0].label, *c.label) << c.name;
        EXPECT_EQ(f->bars[0].id, *c.label) << c.name;
        EXPECT_EQ(f->bars[0].level, *c.level) << c.name;
        EXPECT_EQ(f->bars[0].stale, *c.level == "unknown") << c.name;
    }
    auto f = project(json{{"windows", json::array({with(window(0.25), "remaining_ratio", 1.5)})}});
    EXPECT_FALSE(f->bars[0].remaining_ratio);
}

TEST(QuotaWindows, SummaryPicksTheFullestFreshWindow) {
    json w1 = with(with(window(0.423), "id", " primary "), "source", "probe");
    w1["scope"] = {{"model", "claude-Opus-4"}, {"account", "team-a"}, {"plan_type", "max"}};
    auto f = project(json{{"windows", json::array({window(0.1, 10080), w1})}, {"source", "fleet"}});
    ASSERT_TRUE(f && f->bars.size() == 2);
    EXPECT_EQ(f->headline, "5h \xC2\xB7 42% used");
    EXPECT_EQ(f->detail, "Provider-native window; remaining subscription quota is separate from token usage");
    EXPECT_EQ(f->status, "ok");
    EXPECT_FALSE(f->stale);
    EXPECT_EQ(f->tokens, 42u);
    EXPECT_EQ(f->provenance, "fleet");
    EXPECT_EQ(f->observed_epoch, static_cast<std::uint64_t>(NOW - 10));
    EXPECT_EQ(f->model, "claude-Opus-4");
    EXPECT_EQ(f->account, "team-a");
    EXPECT_EQ(f->plan_type, "max");
    EXPECT_EQ(f->bars[1].id, "primary");
    EXPECT_EQ(f->bars[1].source, "probe");
    EXPECT_EQ(f->bars[0].source, "fleet");
    EXPECT_EQ(f->bars[0].scope->pool, "anthropic");

    // Ties go to the later window; a fresh window beats fuller stale ones.
    auto tie = project(json{{"windows", json::array({with(window(0.5), "id", "a"), with(with(window(0.5), "id", "b"), "scope", {{"account", "later"}}),
                                                     with(window(0.99), "stale", true)})}});
    EXPECT_EQ(tie->bars.size(), 3u);
    EXPECT_EQ(tie->status, "ok");
    EXPECT_EQ(tie->account, "later");
    EXPECT_EQ(tie->detail, "Some windows are stale; fresh applicable windows remain visible");

    auto remaining = project(json{{"windows", json::array({with(window(0.42), "remaining_ratio", 0.58)})}});
    EXPECT_EQ(remaining->headline, "58% remaining \xC2\xB7 5h");

    auto stale = project(json{{"windows", json::array({with(window(0.3, 60), "stale", true), with(window(0.9), "stale", true)})},
                              {"provenance", "agent"}});
    EXPECT_EQ(stale->headline, "1h \xC2\xB7 30% used");
    EXPECT_EQ(stale->status, "unknown");
    EXPECT_TRUE(stale->stale);
    EXPECT_EQ(stale->detail, "Window is stale or has ended; refresh its native observation");
    EXPECT_EQ(stale->provenance, "agent");

    auto none = project(json{{"windows", "not a list"}});
    EXPECT_EQ(none->headline, "unmeasured quota");
    EXPECT_EQ(none->tokens, 42u);
}

TEST(QuotaWindows, PoolModelAndAccountFilters) {
    json openai = with(window(0.2), "scope", {{"pool", "openai"}});
    json opus = with(window(0.3), "scope", {{"model", "claude-Opus-4"}, {"account", "Team-A"}});
    json sonnet = with(window(0.4), "scope", {{"model", "sonnet"}, {"account", "team-b"}});
    json bare = window(0.5);
    json list = json::array({openai, opus, sonnet, bare});
    auto ratios = [](const std::optional<QuotaFields>& f) {
        std::vector<double> out;
        if (f)
            for (const auto& b : f->bars) out.push_back(*b.ratio);
        return out;
    };
    struct Case {
        WindowQuery query;
        std::vector<double> ratios;
    };
    const Case cases[] = {
        {{}, {0.3, 0.4, 0.5}},
        {{"opus", {}}, {0.3, 0.5}},
        {{"all", "all"}, {0.3, 0.4, 0.5}},
        {{"", ""}, {0.3, 0.4, 0.5}},
        {{"ALL", {}}, {0.5}},
        {{{}, "team-a"}, {0.3}},
        {{"sonnet", "team-a"}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ratios(project(json{{"windows", list}}, c.query)), c.ratios);

    // Nothing passing the filters leaves the provider out; passing windows
    // that fail their checks still list it, unmeasured.
    EXPECT_FALSE(project(json{{"windows", json::array({openai, sonnet})}}, {"opus", {}}));
    auto unchecked = project(json{{"windows", json::array({with(opus, "used_ratio", 7)})}}, {"opus", {}});
    ASSERT_TRUE(unchecked);
    EXPECT_EQ(unchecked->headline, "unmeasured quota");

    // A shared scope covers windows without their own; a window whose own
    // scope is not an object takes no filter and keeps only the pool.
    auto shared = project(json{{"scope", {{"pool", "openai"}}}, {"windows", json::array({window(0.1), with(window(0.2), "scope", 5)})}});
    ASSERT_EQ(shared->bars.size(), 1u);
    EXPECT_EQ(*shared->bars[0].ratio, 0.2);
    EXPECT_FALSE(shared->bars[0].scope->model);
    EXPECT_EQ(shared->bars[0].scope->pool, "anthropic");
}

TEST(QuotaWindows, EndpointDropsProvidersWithoutMatchingWindows) {
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    json doc{{"quota", {{"windows", json::array({json{{"used_ratio", 0.3},
                                                      {"window_minutes", 300},
                                                      {"observed_at", at(now - 5)},
                                                      {"resets_at", now + 3600},
                                                      {"scope", {{"model", "sonnet"}}}}})}}}};
    testing::Server s("", {"HALCYRA_CLAUDE_QUOTA_JSON=" + doc.dump()});
    auto agents = json::parse(s.get("/api/usage/quota").body)["agents"];
    ASSERT_EQ(agents.size(), 8u);
    EXPECT_EQ(agents[1]["headline"], "5h \xC2\xB7 30% used");
    EXPECT_EQ(agents[1]["state"], "ok");
    EXPECT_EQ(agents[1]["model"], "sonnet");
    auto filtered = json::parse(s.get("/api/usage/quota?model=opus").body)["agents"];
    for (const auto& a : filtered) EXPECT_NE(a["id"], "claude");
    auto kept = json::parse(s.get("/api/usage/quota?model=SON&agent=claude").body)["agents"];
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["bars"].size(), 1u);
}

}  // namespace
}  // namespace hy::web::control::quota
