#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "hoc/usage_dashboard.hpp"
#include "reader/control_plane.hpp"

namespace hoc::usage {
namespace {

ReportRun run(std::string id, std::string at) {
    ReportRun r;
    r.run_id = std::move(id);
    r.recorded_at = std::move(at);
    return r;
}

TEST(UsageDashboard, RowsTotalsAndEstimates) {
    UsageReport report;
    auto a = run("a", "2025-02-01");
    a.provider = "  ";
    a.agent = " claude ";
    a.tokens_total = Json(12.0);
    a.cost_amount = Json(1.5);
    a.cost_unit = "USD";
    a.cost_source = "estimated:collector";
    a.failure = "boom";
    auto b = run("b", "2025-01-15");
    b.tokens_total = Json(-3);
    b.cost_amount = Json(nullptr);
    b.cost_currency = "USD";
    b.cost_source = "estimated";
    auto c = run("c", "2025-01-01");
    c.tokens_total = Json(0);
    c.cost_amount = Json(0);
    c.cost_currency = "EUR";
    c.cost_unit = "credits";
    c.cost_source = "Estimated";
    c.failure_kind = "quota";
    c.failure = "ignored";
    report.runs = {a, b, c};
    report.totals.cost_by_unit = {{"usd", 9.0}, {"credits", 4.0}};
    report.totals.runs_failed = 2;

    auto d = UsageDashboard::from_report(report);
    ASSERT_EQ(d.runs.size(), 3u);
    EXPECT_EQ(d.newest_recorded_at, "2025-02-01");
    EXPECT_EQ(d.oldest_recorded_at, "2025-01-01");
    EXPECT_EQ(d.runs[0].provider, "unknown");
    EXPECT_EQ(d.runs[0].agent, " claude ");
    EXPECT_EQ(d.runs[0].model, "unknown");
    EXPECT_FALSE(d.runs[0].tokens_total);
    EXPECT_FALSE(d.runs[1].tokens_total);
    EXPECT_EQ(d.runs[2].tokens_total, 0u);
    EXPECT_FALSE(d.runs[1].cost);
    EXPECT_EQ(d.runs[2].cost, std::make_pair(std::string("EUR"), 0.0));
    EXPECT_EQ(d.runs[0].failure, "boom");
    EXPECT_EQ(d.runs[2].failure, "quota");
    EXPECT_EQ(d.estimated_usd, 1.5);
    EXPECT_EQ(d.cost_usd, 0.0);  // only the exact key "USD" counts
    EXPECT_EQ(d.credits, 4.0);
    EXPECT_EQ(d.runs_failed, 2u);
    EXPECT_EQ(d.freshness, UsageFreshness::Current);
}

TEST(UsageDashboard, FreshnessVerdicts) {
    UsageDashboard empty = UsageDashboard::from_report({});
    EXPECT_FALSE(empty.oldest_recorded_at);
    EXPECT_FALSE(empty.newest_recorded_at);
    UsageReport both;
    both.recovery.refreshing = true;
    both.recovery.stale_runs = 3;
    EXPECT_EQ(UsageDashboard::from_report(both).freshness, UsageFreshness::Refreshing);
    UsageReport stale;
    stale.local_sources.push_back(LocalSource{false, false, std::string("unreadable")});
    EXPECT_EQ(UsageDashboard::from_report(stale).freshness, UsageFreshness::Stale);
    UsageReport pending;
    pending.recovery.pending_runs = 1;
    EXPECT_EQ(UsageDashboard::from_report(pending).freshness, UsageFreshness::Refreshing);
}

}  // namespace
}  // namespace hoc::usage

namespace hoc::usage {
namespace {

// The dashboard reads the usage accounting's report of the control plane:
// measured tokens and cost arrive, unmeasured ones stay unknown.
TEST(UsageDashboard, ReadsTheUsageReportOfTheControlPlane) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("hoc-usage-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path cp = root / "control_plane";
    auto put = [&](const std::string& id, const std::string& meta) {
        fs::create_directories(cp / "runtime_runs" / id);
        std::ofstream(cp / "runtime_runs" / id / "meta.json", std::ios::binary) << meta;
    };
    put("measured", R"({"completed_at":"2026-05-01T09:00:00Z","usage":{"tokens_total":7},)"
                    R"("cost":{"amount":"1.5","currency":"USD","unit":"USD"}})");
    put("bare", R"({"completed_at":"2026-05-01T08:00:00Z"})");
    hy::control::reader::ControlPlane plane(root, cp);
    auto report = usage_report(plane, hy::control::text::now_utc());
    ASSERT_EQ(report.runs.size(), 2u);
    EXPECT_EQ(report.runs[0].run_id, "measured");
    EXPECT_EQ(report.runs[0].tokens_total, Json(7));
    EXPECT_EQ(report.totals.tokens_total_known, 7u);
    EXPECT_EQ(report.totals.runs_tokens_unknown, 1u);
    auto d = UsageDashboard::from_report(report);
    EXPECT_EQ(d.runs[0].tokens_total, 7u);
    EXPECT_FALSE(d.runs[1].tokens_total);
    fs::remove_all(root);
}

}  // namespace
}  // namespace hoc::usage
