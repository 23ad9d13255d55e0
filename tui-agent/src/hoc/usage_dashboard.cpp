#include "hoc/usage_dashboard.hpp"

#include <algorithm>

#include "text/unicode.hpp"
#include <meterra/report/report.hpp>

namespace hoc::usage {

namespace text = hy::control::text;

UsageReport usage_report(const hy::control::reader::ControlPlane& plane, text::Instant now) {
    // Every retained run, no window and no filters: the dashboard's own view.
    const auto full = ::usage::usage_report(plane.control_plane(), now, ::usage::UsageFilter{});
    UsageReport report;
    for (const auto& r : full.runs) {
        ReportRun run;
        run.run_id = r.run_id;
        run.status = r.status;
        run.recorded_at = r.recorded_at;
        run.tokens_total = r.tokens.tokens_total;
        run.cost_source = r.cost.source;
        run.cost_currency = r.cost.currency;
        run.cost_unit = r.cost.unit;
        run.cost_amount = r.cost.amount;
        run.failure_kind = r.failure_kind;
        run.failure = r.failure;
        run.provider = r.provider;
        run.agent = r.agent;
        run.model = r.model;
        report.runs.push_back(std::move(run));
    }
    report.totals.runs_failed = full.totals.runs_failed;
    report.totals.tokens_total_known = full.totals.tokens_total_known;
    report.totals.runs_tokens_unknown = full.totals.runs_tokens_unknown;
    report.totals.cost_by_unit = full.totals.cost_by_unit;
    report.totals.runs_cost_unknown = full.totals.runs_cost_unknown;
    for (const auto& src : full.local_sources) {
        report.local_sources.push_back(LocalSource{src.refreshing, src.stale, src.error});
    }
    report.recovery.refreshing = full.recovery.refreshing;
    report.recovery.pending_runs = full.recovery.pending_runs;
    report.recovery.stale_runs = full.recovery.stale_runs;
    for (const auto& [reason, count] : full.recovery.failure_reasons) {
        if (count > 0) report.recovery.failure_reasons.push_back(reason);
    }
    report.recovery.last_error = full.recovery.last_error;
    // The report's own order, kept stable for equal stamps.
    std::stable_sort(report.runs.begin(), report.runs.end(), [](const ReportRun& a, const ReportRun& b) {
        if (a.recorded_at != b.recorded_at) return a.recorded_at > b.recorded_at;
        return a.run_id < b.run_id;
    });
    return report;
}

namespace {

std::string name_or_unknown(const Json& v) {
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        if (!text::trim(s).empty()) return s;
    }
    return "unknown";
}

}  // namespace

UsageDashboard UsageDashboard::from_report(UsageReport report) {
    UsageDashboard d;
    if (!report.runs.empty()) {
        d.oldest_recorded_at = report.runs.back().recorded_at;
        d.newest_recorded_at = report.runs.front().recorded_at;
    }
    const auto& rec = report.recovery;
    bool refreshing = rec.refreshing || rec.pending_runs > 0 ||
                      std::any_of(report.local_sources.begin(), report.local_sources.end(),
                                  [](const LocalSource& s) { return s.refreshing; });
    bool stale = rec.stale_runs > 0 || !rec.failure_reasons.empty() || rec.last_error.has_value() ||
                 std::any_of(report.local_sources.begin(), report.local_sources.end(),
                             [](const LocalSource& s) { return s.stale || s.error.has_value(); });
    d.freshness = refreshing ? UsageFreshness::Refreshing : stale ? UsageFreshness::Stale : UsageFreshness::Current;
    auto unit_total = [&](const char* key) {
        auto it = report.totals.cost_by_unit.find(key);
        return it == report.totals.cost_by_unit.end() ? 0.0 : it->second;
    };
    d.cost_usd = unit_total("USD");
    d.credits = unit_total("credits");
    d.runs_failed = report.totals.runs_failed;
    d.tokens_total_known = report.totals.tokens_total_known;
    d.runs_tokens_unknown = report.totals.runs_tokens_unknown;
    d.runs_cost_unknown = report.totals.runs_cost_unknown;
    d.runs.reserve(report.runs.size());
    for (auto& r : report.runs) {
        UsageRun row;
        row.run_id = std::move(r.run_id);
        row.provider = name_or_unknown(r.provider);
        row.agent = name_or_unknown(r.agent);
        row.model = name_or_unknown(r.model);
        row.status = std::move(r.status);
        row.recorded_at = std::move(r.recorded_at);
        if (r.tokens_total.is_number_unsigned()) row.tokens_total = r.tokens_total.get<std::uint64_t>();
        else if (r.tokens_total.is_number_integer() && r.tokens_total.get<std::int64_t>() >= 0)
            row.tokens_total = static_cast<std::uint64_t>(r.tokens_total.get<std::int64_t>());
        row.cost_source = r.cost_source;
        if (r.cost_amount.is_number()) {
            std::string unit = r.cost_currency ? *r.cost_currency : r.cost_unit ? *r.cost_unit : "unknown unit";
            row.cost = std::make_pair(std::move(unit), r.cost_amount.get<double>());
        }
        row.failure = r.failure_kind ? r.failure_kind : r.failure;
        if (row.cost && text::ascii_lower(row.cost->first) == "usd" && row.cost_source.starts_with("estimated"))
            d.estimated_usd += row.cost->second;
        d.runs.push_back(std::move(row));
    }
    return d;
}

UsageDashboard UsageDashboard::load(const std::filesystem::path& state_root) {
    auto plane = hy::control::reader::ControlPlane::from_control_plane_home(state_root);
    return from_report(usage_report(plane, text::now_utc()));
}

}  // namespace hoc::usage
