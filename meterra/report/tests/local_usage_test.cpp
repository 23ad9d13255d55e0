// The local usage store: session projection, scan cache and day archive.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include <platform/temp_folder.hpp>
#include <text/rfc3339.hpp>

#include "meterra/report/local_usage.hpp"

namespace usage_local {
namespace {

namespace fs = std::filesystem;

struct Store {
    hy::platform::TempFolder tmp = hy::platform::TempFolder::create("usage-local").value();
    fs::path root() const { return tmp.path(); }
    void put(const std::string& rel, const std::string& text) const {
        fs::create_directories((root() / rel).parent_path());
        std::ofstream(root() / rel, std::ios::binary) << text;
    }
    LocalUsage read(const HySessions& hy = {}, std::optional<Instant> since = std::nullopt) const {
        return read_local_usage(root(), hy, since, {});
    }
};

const LocalSource& source_of(const LocalUsage& u, const std::string& agent) {
    for (const auto& s : u.sources) {
        if (s.agent == agent) return s;
    }
    throw std::runtime_error("no source " + agent);
}

std::string session(const std::string& id, const std::string& at, const std::string& model = "m-1") {
    return R"({"id":")" + id + R"(","model":")" + model + R"(","recorded_at":")" + at +
           R"(","events":2,"input":1,"cache_read":2,"cache_write":3,"output":4,"total":10,"cost_amount":0.5,)"
           R"("cost_source":"","unpriced_models":[]})";
}

HySessions hy_with(const std::string& agent, std::set<std::string> ids, std::set<std::string> days = {}) {
    HySessions hy;
    hy.agents[agent].sessions = std::move(ids);
    hy.agents[agent].days = std::move(days);
    return hy;
}

TEST(LocalUsage, EmptyStoreGivesNineSources) {
    Store s;
    auto u = s.read();
    EXPECT_TRUE(u.runs.empty());
    ASSERT_EQ(u.sources.size(), 9u);
    EXPECT_EQ(u.sources[0].source, "unavailable");
    EXPECT_EQ(u.sources[0].note, "agy keeps estimated transcripts only; no provider token ledger");
    EXPECT_EQ(source_of(u, "cursor").note, "cursor usage lives in the Cursor cloud");
    EXPECT_EQ(source_of(u, "claude").source, "absent");
    EXPECT_EQ(source_of(u, "claude").note, "no local projection collected yet");
}

TEST(LocalUsage, SessionProjection) {
    Store s;
    s.put("claude/meterra-sessions.json", R"({"schema":"halcyra.meterra-sessions.v1","sessions":[)" +
                                              session("product-session-1", "2026-01-02T03:04:05+02:00") + "," +
                                              session("own-session-2", "2026-01-02T03:04:05Z") + "," +
                                              session("bad-time", "never") + "]}");
    auto u = s.read(hy_with("claude", {"product-session-1"}));
    const auto& src = source_of(u, "claude");
    EXPECT_EQ(src.source, "meterra");
    EXPECT_EQ(src.sessions_seen, 3u);
    EXPECT_EQ(src.matched_hy, 1u);
    EXPECT_EQ(src.counted, 1u);
    ASSERT_EQ(u.runs.size(), 1u);
    EXPECT_EQ(u.runs[0].run_id.rfind("meterra-claude-", 0), 0u);
    EXPECT_EQ(u.runs[0].telemetry_source, "meterra:claude");
    EXPECT_EQ(u.runs[0].origin, "local");
    EXPECT_EQ(u.runs[0].cost.currency, "USD");

    // Another schema is unreadable, and the scan cache is used instead.
    s.put("codex/meterra-sessions.json", R"({"schema":"halcyra.meterra-sessions.v2","sessions":[]})");
    s.put("codex/scan-cache.json", R"({"files":{"/x/a.jsonl":{"days":[{"day":"2026-01-01","model":"m","input_tokens":5}]}}})");
    auto v = s.read();
    EXPECT_EQ(source_of(v, "codex").source, "scan_cache");
    EXPECT_EQ(source_of(v, "codex").error, "meterra_unreadable");
    EXPECT_EQ(source_of(v, "codex").counted, 1u);
}

TEST(LocalUsage, ScanCacheEntries) {
    Store s;
    const std::string long_id = "0123456789abcdef-x";
    s.put("grok/scan-cache.json", R"({"files":{
        "/logs/b.jsonl":{"days":[{"day":"2026-01-01","model":"zeta","input_tokens":5},
                                 {"day":"2026-01-03","model":"alpha","output_tokens":5}],"record":{"id":"dup"}},
        "/logs/c.jsonl":{"days":[{"day":"2026-01-01"}],"record":{"id":"dup"}},
        "/logs/)" + long_id + R"(-tail.jsonl":{"days":[{"day":"2026-01-01","input_tokens":1}]},
        "/logs/d.jsonl":{"days":[{"day":"2026-01-01","model":"m"}],"record":{"mtime":0}},
        "/logs/e.jsonl":{"days":[{"model":"m","input_tokens":1}],"record":{"mtime":"12"}},
        "/logs/f.jsonl":{"note":"no days"}}})");
    auto u = s.read(hy_with("grok", {long_id}));
    const auto& src = source_of(u, "grok");
    EXPECT_EQ(src.sessions_seen, 5u);
    EXPECT_EQ(src.matched_hy, 1u);
    ASSERT_EQ(u.runs.size(), 2u);  // the duplicate id and the one without a time give none
    const auto& b = u.runs[0];
    EXPECT_EQ(b.model, "zeta");  // equal totals: the name that sorts last
    EXPECT_EQ(b.recorded_at, "2026-01-03T23:59:59+00:00");
    EXPECT_EQ(b.tokens.tokens_total, 10u);
    const auto& d = u.runs[1];
    EXPECT_EQ(d.tokens.events, 0u);
    EXPECT_EQ(d.tokens.tokens_total, usage::unknown("local projection carried no token measurement"));
    EXPECT_EQ(d.provider_session_id, usage::unknown("local session has no recorded id"));
}

TEST(LocalUsage, DayArchive) {
    Store s;
    s.put("archive/kimi.jsonl", "{\"day\":\"2026-01-01\",\"model\":\"k\",\"input_tokens\":1}\n"
                                "{\"day\":\"2026-01-01\",\"model\":\"k\",\"input_tokens\":7}\r\n"
                                "not json\n\n"
                                "{\"day\":\"2026-02-30\",\"model\":\"k\"}\n"
                                "{\"day\":\"2026-01-02\"}\n"
                                "{\"day\":\"2026-01-05\",\"model\":\"k\"}\n");
    auto since = hy::control::text::parse_rfc3339("2026-01-01T23:59:59Z");
    auto u = s.read(hy_with("kimi", {}, {"2026-01-05"}), since);
    const auto& src = source_of(u, "kimi");
    EXPECT_EQ(src.source, "archive");
    EXPECT_EQ(src.sessions_seen, 4u);
    EXPECT_EQ(src.withheld_days, 1u);
    EXPECT_EQ(src.note, "1 archive day row(s) withheld: runs recorded by Halcyra already cover those days");
    ASSERT_EQ(u.runs.size(), 2u);
    EXPECT_EQ(u.runs[0].tokens.tokens_input, 7u);  // the later line of a day and model wins
    EXPECT_EQ(u.runs[1].model, usage::unknown("archive row carried no model"));
    EXPECT_EQ(u.runs[1].run_id, "archive-kimi-2026-01-02-" + slug("", ""));

    s.put("archive/omp.jsonl", "\xff\xfe");
    EXPECT_EQ(source_of(s.read(), "omp").error, "archive_unreadable");
}

TEST(LocalUsage, SlugsAndOwnSessions) {
    std::string digits = slug("key", "");
    EXPECT_EQ(digits.size(), 12u);
    EXPECT_EQ(slug("key", "ab.c/d"), "abcd-" + digits);
    EXPECT_EQ(slug("key", std::string(30, 'a')), std::string(24, 'a') + "-" + digits);
    EXPECT_EQ(slug("key", "..."), digits);
    auto hy = hy_with("claude", {"session-id-15ch", "0123456789abcdef"});
    EXPECT_TRUE(hy_contains(hy, "claude", "/p/session-id-15ch.jsonl", ""));
    EXPECT_FALSE(hy_contains(hy, "claude", "/p/xsession-id-15ch.jsonl", ""));
    EXPECT_TRUE(hy_contains(hy, "claude", "/p/run-0123456789abcdef-1.jsonl", ""));
    EXPECT_TRUE(hy_contains(hy, "claude", "/p/x", "session-id-15ch"));
    EXPECT_FALSE(hy_contains(hy, "codex", "/p/session-id-15ch", ""));
}

TEST(LocalUsage, LinksAndOddFilesCountAsMissing) {
    Store s;
    s.put("elsewhere.json", R"({"schema":"halcyra.meterra-sessions.v1","sessions":[)" + session("x1234567", "2026-01-01T00:00:00Z") + "]}");
    fs::create_directories(s.root() / "claude");
    fs::create_symlink(s.root() / "elsewhere.json", s.root() / "claude/meterra-sessions.json");
    fs::create_directories(s.root() / "archive");
    ASSERT_EQ(::mkfifo((s.root() / "archive/claude.jsonl").c_str(), 0600), 0);
    auto u = s.read();
    EXPECT_EQ(source_of(u, "claude").source, "absent");
    EXPECT_TRUE(u.runs.empty());
}

}  // namespace
}  // namespace usage_local
