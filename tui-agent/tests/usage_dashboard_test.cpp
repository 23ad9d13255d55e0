#include <gtest/gtest.h>

#include "hoc/usage_dashboard.hpp"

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
