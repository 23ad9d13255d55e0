#include "meterra/report/report.hpp"

#include "meterra/report/local_projection.hpp"
#include "meterra/report/recovery.hpp"

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <text/rfc3339.hpp>

namespace usage {

namespace fs = std::filesystem;
using OJ = nlohmann::ordered_json;

namespace {

std::string ascii_lower(std::string s) {
    for (auto& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

OJ float_or_null(double v) { return std::isfinite(v) ? OJ(v) : OJ(nullptr); }

// Sums carried at nano-unit precision, so 0.1 + 0.2 is 0.3.
double add_rounded(double running, double amount) {
    double sum = std::round((amount + running) * 1e9) / 1e9;
    return sum;
}

}  // namespace

HySessions HySessions::from_runs(const std::vector<UsageRun>& runs) {
    HySessions out;
    for (const auto& r : runs) {
        if (!r.agent.is_string()) continue;
        auto& a = out.agents[ascii_lower(r.agent.get<std::string>())];
        if (r.recorded_at.size() >= 10) a.days.insert(r.recorded_at.substr(0, 10));
        if (r.provider_session_id.is_string() && r.provider_session_id.get_ref<const std::string&>().size() >= 8) {
            a.sessions.insert(r.provider_session_id.get<std::string>());
        } else {
            ++a.without_session_id;
        }
    }
    return out;
}

UsageTotals totals(const std::vector<UsageRun>& rows) {
    UsageTotals t;
    for (const auto& r : rows) {
        ++t.runs;
        if (r.failure_kind || (r.exit_code && *r.exit_code != 0)) ++t.runs_failed;
        if (is_count(r.tokens.tokens_total)) {
            auto add = r.tokens.tokens_total.get<std::uint64_t>();
            t.tokens_total_known = add > std::numeric_limits<std::uint64_t>::max() - t.tokens_total_known
                                       ? std::numeric_limits<std::uint64_t>::max()
                                       : t.tokens_total_known + add;
        } else {
            ++t.runs_tokens_unknown;
        }
        if (r.cost.amount.is_number()) {
            std::string key = r.cost.unit ? *r.cost.unit : r.cost.currency ? *r.cost.currency : "USD";
            double& running = t.cost_by_unit[key];
            running = add_rounded(running, r.cost.amount.get<double>());
        } else {
            ++t.runs_cost_unknown;
        }
    }
    return t;
}

std::vector<UsageDimension> dimensions(const std::vector<UsageRun>& rows, DimensionKey key) {
    std::map<std::string, std::vector<UsageRun>> groups;
    for (const auto& r : rows) {
        const Json& v = key == DimensionKey::Provider ? r.provider : key == DimensionKey::Agent ? r.agent : r.model;
        groups[v.is_string() ? v.get<std::string>() : std::string("unknown")].push_back(r);
    }
    std::vector<UsageDimension> out;
    for (const auto& [name, group] : groups) out.push_back({name, totals(group)});
    return out;
}

void sort_report_order(std::vector<UsageRun>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const UsageRun& a, const UsageRun& b) {
        if (a.recorded_at != b.recorded_at) return a.recorded_at > b.recorded_at;
        return a.run_id < b.run_id;
    });
}

std::vector<UsageRun> scan_runs(const fs::path& control_plane) {
    std::vector<UsageRun> rows;
    fs::path dir = control_plane / "runtime_runs";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return rows;
    std::unique_ptr<DIR, int (*)(DIR*)> guard(d, ::closedir);
    while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (auto row = read_usage_run(dir / name)) rows.push_back(std::move(*row));
    }
    return rows;
}

UsageReport usage_report(const fs::path& control_plane, Instant now, const UsageFilter& filter) {
    UsageReport report;
    report.generated_at = hy::control::text::format_rfc3339_utc(now);
    report.filter = filter;
    std::optional<Instant> since;
    if (filter.window) since = now - *filter.window;
    std::vector<UsageRun> all = scan_runs(control_plane);
    HySessions hy = HySessions::from_runs(all);
    for (auto& r : all) {
        if (since) {
            auto at = hy::control::text::parse_rfc3339(r.recorded_at);
            if (!at || *at < *since) continue;
        }
        if (matches_filter(r, filter)) report.runs.push_back(std::move(r));
    }
    sort_report_order(report.runs);
    report.recovery = recovery::project(control_plane / "runtime_runs", report.runs);
    // Answered at once from the projection's cache; the store is read on
    // its own thread.
    auto local = usage_local::projection::project_local_usage(control_plane.parent_path() / "telemetry", hy, since,
                                                              filter);
    for (auto& r : local.runs) report.runs.push_back(std::move(r));
    sort_report_order(report.runs);
    report.local_sources = std::move(local.sources);
    report.totals = totals(report.runs);
    report.dimensions = {dimensions(report.runs, DimensionKey::Provider), dimensions(report.runs, DimensionKey::Agent),
                         dimensions(report.runs, DimensionKey::Model)};
    std::set<std::string> unpriced;
    for (const auto& r : report.runs) unpriced.insert(r.unpricedModels.begin(), r.unpricedModels.end());
    report.unpricedModels.assign(unpriced.begin(), unpriced.end());
    return report;
}

OJ to_json(const UsageTotals& t) {
    OJ out;
    out["runs"] = t.runs;
    out["runs_failed"] = t.runs_failed;
    out["tokens_total_known"] = t.tokens_total_known;
    out["runs_tokens_unknown"] = t.runs_tokens_unknown;
    OJ costs = OJ::object();
    for (const auto& [unit, amount] : t.cost_by_unit) costs[unit] = float_or_null(amount);
    out["cost_by_unit"] = std::move(costs);
    out["runs_cost_unknown"] = t.runs_cost_unknown;
    return out;
}

namespace {

OJ dimension_list(const std::vector<UsageDimension>& dims) {
    OJ out = OJ::array();
    for (const auto& d : dims) {
        OJ row;
        row["name"] = d.name;
        const OJ totals_json = to_json(d.totals);
        for (auto it = totals_json.begin(); it != totals_json.end(); ++it) row[it.key()] = *it;
        out.push_back(std::move(row));
    }
    return out;
}

OJ opt_text(const std::optional<std::string>& s) { return s ? OJ(*s) : OJ(nullptr); }

}  // namespace

OJ to_json(const UsageReport& r) {
    OJ out;
    out["schema"] = "halcyra.usage-report.v1";
    out["generated_at"] = r.generated_at;
    OJ filter;
    filter["since"] = r.filter.since;
    if (r.filter.provider) filter["provider"] = *r.filter.provider;
    if (r.filter.agent) filter["agent"] = *r.filter.agent;
    if (r.filter.model) filter["model"] = *r.filter.model;
    out["filter"] = std::move(filter);
    OJ runs = OJ::array();
    for (const auto& row : r.runs) runs.push_back(to_json(row));
    out["runs"] = std::move(runs);
    out["totals"] = to_json(r.totals);
    out["dimensions"] = OJ{{"providers", dimension_list(r.dimensions.providers)},
                           {"agents", dimension_list(r.dimensions.agents)},
                           {"models", dimension_list(r.dimensions.models)}};
    out["unpricedModels"] = r.unpricedModels;
    OJ sources = OJ::array();
    for (const auto& s : r.local_sources) {
        OJ j;
        j["agent"] = s.agent;
        j["source"] = s.source;
        j["sessions_seen"] = s.sessions_seen;
        j["counted"] = s.counted;
        j["matched_hy"] = s.matched_hy;
        j["hy_without_session_id"] = s.hy_without_session_id;
        j["withheld_days"] = s.withheld_days;
        j["note"] = s.note;
        j["refreshing"] = s.refreshing;
        j["stale"] = s.stale;
        j["refreshed_at"] = opt_text(s.refreshed_at);
        j["error"] = opt_text(s.error);
        sources.push_back(std::move(j));
    }
    out["local_sources"] = std::move(sources);
    const auto& rc = r.recovery;
    OJ recovery;
    recovery["refreshing"] = rc.refreshing;
    recovery["pending_runs"] = rc.pending_runs;
    recovery["cached_runs"] = rc.cached_runs;
    recovery["stale_runs"] = rc.stale_runs;
    OJ stale = OJ::object();
    for (const auto& [k, v] : rc.stale_fields) stale[k] = v;
    recovery["stale_fields"] = std::move(stale);
    recovery["unavailable_runs"] = rc.unavailable_runs;
    OJ reasons = OJ::object();
    for (const auto& [k, v] : rc.failure_reasons) reasons[k] = v;
    recovery["failure_reasons"] = std::move(reasons);
    recovery["refreshed_at"] = opt_text(rc.refreshed_at);
    recovery["last_error"] = opt_text(rc.last_error);
    out["recovery"] = std::move(recovery);
    return out;
}

}  // namespace usage
