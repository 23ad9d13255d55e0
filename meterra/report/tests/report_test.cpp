// Usage rows read from run records, and the report built from them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include <meterra/pricing_assembly.hpp>
#include <platform/temp_folder.hpp>
#include <text/rfc3339.hpp>

#include "meterra/report/report.hpp"

namespace usage {
namespace {

namespace fs = std::filesystem;

struct Runs {
    hy::platform::TempFolder tmp = hy::platform::TempFolder::create("usage-report").value();
    // The control-plane folder; the local usage store beside it stays empty.
    fs::path cp() const { return tmp.path() / "control_plane"; }
    fs::path dir(const std::string& name) const { return cp() / "runtime_runs" / name; }
    fs::path put(const std::string& name, const std::string& meta) const {
        fs::create_directories(dir(name));
        std::ofstream(dir(name) / "meta.json", std::ios::binary) << meta;
        return dir(name);
    }
    std::optional<UsageRun> read(const std::string& name) const { return read_usage_run(dir(name)); }
};

std::string meta(const std::string& extra, const std::string& at = "2026-05-01T08:00:00Z") {
    return R"({"completed_at":")" + at + "\"" + (extra.empty() ? "" : "," + extra) + "}";
}

TEST(UsageRun, WhichFoldersAreRead) {
    Runs r;
    r.put("good", meta(""));
    r.put("bad name", meta(""));
    r.put(".hidden", meta(""));
    fs::create_directories(r.cp() / "elsewhere");
    fs::create_directory_symlink(r.dir("good"), r.dir("linked"));
    r.put("other-id", meta(R"("run_id":"someone-else")"));
    r.put("empty-id", meta(R"("run_id":"")"));
    r.put("no-time", R"({"completed_at":""})");
    r.put("bad-time", R"({"completed_at":"yesterday","updated_at":"2026-05-01T08:00:00Z"})");
    r.put("updated", R"({"completed_at":"","updated_at":"2026-05-01T10:00:00+02:00"})");
    r.put("array", "[1]");
    // A record of exactly the limit is read; one byte more is not.
    std::string base = meta(R"("pad":"")");
    std::string exact = base.substr(0, base.size() - 2) + std::string(META_LIMIT - base.size(), ' ') + "\"}";
    ASSERT_EQ(exact.size(), META_LIMIT);
    r.put("at-limit", exact);
    r.put("over-limit", exact.substr(0, exact.size() - 1) + " }");
    fs::create_directories(r.dir("link-meta"));
    fs::create_symlink(r.dir("good") / "meta.json", r.dir("link-meta") / "meta.json");
    ::mkfifo((r.dir("good").parent_path() / "fifo-run").c_str(), 0600);

    const std::pair<const char*, bool> cases[] = {
        {"good", true},      {"bad name", false}, {".hidden", false},   {"linked", false},
        {"other-id", false}, {"empty-id", true},  {"no-time", false},   {"bad-time", false},
        {"updated", true},   {"array", false},    {"at-limit", true},   {"over-limit", false},
        {"link-meta", false}, {"fifo-run", false},
    };
    for (const auto& [name, ok] : cases) EXPECT_EQ(r.read(name).has_value(), ok) << name;
    EXPECT_EQ(r.read("updated")->recorded_at, "2026-05-01T08:00:00+00:00");
    r.put("frac", meta("", "2026-05-01T08:00:00.5Z"));
    EXPECT_EQ(r.read("frac")->recorded_at, "2026-05-01T08:00:00.500+00:00");
}

TEST(UsageRun, IntegersAndModels) {
    const std::pair<Json, std::optional<std::int64_t>> ints[] = {
        {Json("0"), 0},   {Json("+7"), 7},  {Json("-0"), 0}, {Json("7.0"), std::nullopt}, {Json(" 7"), std::nullopt},
        {Json(7.0), std::nullopt}, {Json(9223372036854775808ULL), std::nullopt}, {Json(-3), -3},
        {Json("-9223372036854775808"), INT64_MIN}, {Json("9223372036854775808"), std::nullopt}, {Json("+"), std::nullopt},
    };
    for (const auto& [v, want] : ints) EXPECT_EQ(integer(&v), want) << v.dump();

    Json m = Json::parse(R"J({"model_effective":"Unknown","model_requested":"x-cli-default",
                              "agent_model":"a(b)","model":" m-1 "})J");
    EXPECT_EQ(recorded_model(m), " m-1 ");
    EXPECT_EQ(recorded_model(Json::object()), unknown("model not reported by provider stream"));
    for (const char* bad : {"", "  ", "none", "NULL", "pending", "x_source:y", "a<b", "{x}"}) {
        EXPECT_FALSE(valid_model_name(bad)) << bad;
    }
}

TEST(UsageRun, TokensCostAndTheirSources) {
    Runs r;
    r.put("legacy", meta(R"("agent":"claude","provider":"")"));
    auto legacy = r.read("legacy");
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->telemetry_source, "meta(legacy-uninstrumented)");
    EXPECT_EQ(legacy->provider, "claude");
    EXPECT_EQ(legacy->tokens.tokens_cache_write, unknown("provider stream carried no cache-write field"));
    EXPECT_EQ(legacy->tokens.tokens_total, unknown("provider emitted no usage events"));
    EXPECT_EQ(to_json(*legacy)["cost"].dump(), R"({"amount":{"reason":"cost not recorded","value":"unknown"},"source":"unknown"})");

    r.put("measured", meta(R"("model":"gpt-4o","measured_usage":{"input_tokens":10,"output_tokens":5,
        "cache_read_input_tokens":0,"total_tokens":15}, "usage_measurement":{"source":"stream"})"));
    auto measured = r.read("measured");
    ASSERT_TRUE(measured) << "measured";
    EXPECT_EQ(measured->tokens.tokens_cache_write, unknown("measured usage omitted this token field"));
    EXPECT_EQ(measured->tokens.source, "stream");
    EXPECT_EQ(to_json(*measured)["cost"].dump(),
              R"({"amount":{"reason":"measured usage omitted a priced token field","value":"unknown"},"unit":"USD",)"
              R"("source":"estimated:meterra"})");

    r.put("unpriced", meta(R"("model":"no-such-model-xyz","unpricedModels":["a",3,"a"],"measured_usage":{
        "input_tokens":1,"output_tokens":1,"cache_read_input_tokens":0,"cache_creation_input_tokens":0})"));
    auto unpriced = r.read("unpriced");
    ASSERT_TRUE(unpriced) << "unpriced";
    EXPECT_EQ(unpriced->unpricedModels, (std::vector<std::string>{"a", "a", "no-such-model-xyz"}));
    EXPECT_EQ(unpriced->cost.amount, unknown("no price for this model"));

    r.put("both", meta(R"("usage":{"tokens_input":null,"tokens_total":7,"model_usage":{"b":1},"counting_version":2},
        "measured_usage":{"total_tokens":99},"cost":{"amount":"1.5","currency":"","unit":"EUR"})"));
    auto both = r.read("both");
    ASSERT_TRUE(both) << "both";
    EXPECT_TRUE(both->tokens.tokens_input.is_null());
    EXPECT_EQ(both->tokens.tokens_total, 7);
    EXPECT_EQ(to_json(*both)["tokens"].dump(),
              R"({"schema":"halcyra.usage.v1","unit":"tokens","source":"unknown","events":0,"tokens_input":null,)"
              R"("tokens_cached_input":{"reason":"provider emitted no usage events","value":"unknown"},)"
              R"("tokens_cache_write":{"reason":"provider stream carried no cache-write field","value":"unknown"},)"
              R"("tokens_output":{"reason":"provider emitted no usage events","value":"unknown"},"tokens_total":7,)"
              R"("counting_version":2,"model_usage":{"b":1}})");
    EXPECT_EQ(to_json(*both)["cost"].dump(), R"({"amount":"1.5","unit":"EUR","source":"unknown"})");
}

UsageRun row(std::string id, std::string at, Json agent, Json model = Json("m")) {
    UsageRun r;
    r.run_id = std::move(id);
    r.recorded_at = std::move(at);
    r.agent = agent;
    r.provider = std::move(agent);
    r.model = std::move(model);
    r.tokens.tokens_total = unknown("x");
    r.cost.amount = unknown("x");
    return r;
}

TEST(UsageReport, FiltersPoolsAndTotals) {
    UsageFilter f;
    f.provider = "Anthropic";
    EXPECT_TRUE(matches_filter(row("a", "t", Json("claude")), f));
    EXPECT_FALSE(matches_filter(row("a", "t", Json("codex")), f));
    f.provider = "  all ";
    EXPECT_TRUE(matches_filter(row("a", "t", Json(42)), f));
    f.provider.reset();
    f.agent = "unknown";
    EXPECT_TRUE(matches_filter(row("a", "t", Json(42)), f));
    EXPECT_FALSE(matches_filter(row("a", "t", Json("claude")), f));

    std::vector<UsageRun> rows{row("a", "t", Json("claude")), row("b", "t", Json("claude")), row("c", "t", Json("x"))};
    rows[0].cost.amount = 0.1;
    rows[1].cost.amount = 0.2;
    rows[2].cost.amount = 2;
    rows[2].cost.currency = "EUR";
    rows[0].failure_kind = "crash";
    rows[0].exit_code = 0;
    rows[1].exit_code = 3;
    rows[0].tokens.tokens_total = 10u;
    rows[1].tokens.tokens_total = 12.0;
    rows[2].tokens.tokens_total = Json(std::numeric_limits<std::uint64_t>::max());
    auto t = totals(rows);
    EXPECT_EQ(to_json(t).dump(), R"({"runs":3,"runs_failed":2,"tokens_total_known":18446744073709551615,)"
                                 R"("runs_tokens_unknown":1,"cost_by_unit":{"EUR":2.0,"USD":0.3},"runs_cost_unknown":0})");
    rows[2].agent = unknown("agent not recorded");
    rows.push_back(row("d", "t", Json("unknown")));
    auto agents = dimensions(rows, DimensionKey::Agent);
    ASSERT_EQ(agents.size(), 2u);
    EXPECT_EQ(agents[1].name, "unknown");
    EXPECT_EQ(agents[1].totals.runs, 2u);
}

TEST(UsageReport, WindowOrderAndJson) {
    Runs r;
    auto now = *hy::control::text::parse_rfc3339("2026-05-02T08:00:00Z");
    UsageFilter f;
    auto empty = to_json(usage_report(r.cp(), now, f));
    EXPECT_EQ(empty["local_sources"].size(), 9u);  // one per local agent, even with no store
    empty.erase("local_sources");
    EXPECT_EQ(empty.dump(),
              R"({"schema":"halcyra.usage-report.v1","generated_at":"2026-05-02T08:00:00+00:00","filter":{"since":"all"},)"
              R"("runs":[],"totals":{"runs":0,"runs_failed":0,"tokens_total_known":0,"runs_tokens_unknown":0,)"
              R"("cost_by_unit":{},"runs_cost_unknown":0},"dimensions":{"providers":[],"agents":[],"models":[]},)"
              R"("unpricedModels":[],"recovery":{"refreshing":false,"pending_runs":0,"cached_runs":0,)"
              R"("stale_runs":0,"stale_fields":{},"unavailable_runs":0,"failure_reasons":{},"refreshed_at":null,)"
              R"("last_error":null}})");

    r.put("edge", meta(R"("agent":"claude","unpricedModels":["y"])", "2026-05-01T08:00:00Z"));
    r.put("before", meta(R"("agent":"claude")", "2026-05-01T07:59:59.999Z"));
    r.put("run-b", meta(R"("agent":"codex","unpricedModels":["x"])", "2026-05-01T09:00:00Z"));
    r.put("run-a", meta(R"("agent":"codex","unpricedModels":["x"])", "2026-05-01T09:00:00Z"));
    r.put("later", meta(R"("agent":"codex")", "2026-05-01T08:00:00.250Z"));
    f.window = std::chrono::hours(24);
    f.since = "24h";
    auto report = usage_report(r.cp(), now, f);
    std::vector<std::string> ids;
    for (const auto& row : report.runs) ids.push_back(row.run_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"run-a", "run-b", "later", "edge"}));
    EXPECT_EQ(report.unpricedModels, (std::vector<std::string>{"x", "y"}));
    f.provider = "anthropic";
    f.since = "7d";
    auto json = to_json(usage_report(r.cp(), now, f));
    EXPECT_EQ(json["filter"].dump(), R"({"since":"7d","provider":"anthropic"})");
    EXPECT_EQ(json["runs"].size(), 1u);
}

TEST(UsageReport, KnownModelsArePricedFromTheTable) {
    // Any model the built-in table knows prices a complete measurement.
    const auto& table = usage_meterra::pricing_map();
    ASSERT_FALSE(table.entries.empty());
    std::string model = table.entries.begin()->first;
    UsageTokens t;
    for (Json* n : {&t.tokens_input, &t.tokens_cached_input, &t.tokens_cache_write, &t.tokens_output}) *n = 1000u;
    std::vector<std::string> unpriced;
    auto cost = price_measured(Json(model), t, unpriced);
    if (table.find(model)) {
        EXPECT_TRUE(cost.amount.is_number()) << model;
        EXPECT_EQ(cost.currency, "USD");
        EXPECT_TRUE(unpriced.empty());
    }
}

}  // namespace
}  // namespace usage
