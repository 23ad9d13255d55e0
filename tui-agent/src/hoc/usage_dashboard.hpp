#pragma once
// The measured usage and cost of the retained runs, summed into one
// dashboard with a freshness verdict.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "reader/control_plane.hpp"
#include "text/rfc3339.hpp"

namespace hoc::usage {

using Json = nlohmann::json;

// The usage report as the accounting library hands it over (only what the
// dashboard reads).
struct ReportRun {
    std::string run_id;
    std::string status;
    std::string recorded_at;
    Json tokens_total;  // any JSON value
    std::string cost_source;
    std::optional<std::string> cost_currency;
    std::optional<std::string> cost_unit;
    Json cost_amount;  // any JSON value
    std::optional<std::string> failure_kind;
    std::optional<std::string> failure;
    Json provider;
    Json agent;
    Json model;
};

struct ReportTotals {
    std::uint64_t runs_failed = 0;
    std::uint64_t tokens_total_known = 0;
    std::uint64_t runs_tokens_unknown = 0;
    std::map<std::string, double> cost_by_unit;
    std::uint64_t runs_cost_unknown = 0;
};

struct LocalSource {
    bool refreshing = false;
    bool stale = false;
    std::optional<std::string> error;
};

struct Recovery {
    bool refreshing = false;
    std::uint64_t pending_runs = 0;
    std::uint64_t stale_runs = 0;
    std::vector<std::string> failure_reasons;
    std::optional<std::string> last_error;
};

struct UsageReport {
    std::vector<ReportRun> runs;  // newest recorded_at first, ties by run_id
    ReportTotals totals;
    std::vector<LocalSource> local_sources;
    Recovery recovery;
};

// The usage report over every retained run, as the usage accounting reads
// it (tokens and cost where they were measured, unknown where not).
UsageReport usage_report(const hy::control::reader::ControlPlane& plane, hy::control::text::Instant now);

struct UsageRun {
    std::string run_id;
    std::string provider;
    std::string agent;
    std::string model;
    std::string status;
    std::string recorded_at;
    std::optional<std::uint64_t> tokens_total;
    std::string cost_source;
    std::optional<std::pair<std::string, double>> cost;
    std::optional<std::string> failure;
    bool operator==(const UsageRun&) const = default;
};

enum class UsageFreshness { Current = 0, Refreshing = 1, Stale = 2 };

struct UsageDashboard {
    std::vector<UsageRun> runs;
    std::optional<std::string> oldest_recorded_at;
    std::optional<std::string> newest_recorded_at;
    std::uint64_t tokens_total_known = 0;
    std::uint64_t runs_tokens_unknown = 0;
    double cost_usd = 0;
    double estimated_usd = 0;
    double credits = 0;
    std::uint64_t runs_cost_unknown = 0;
    std::uint64_t runs_failed = 0;
    UsageFreshness freshness = UsageFreshness::Current;

    static UsageDashboard from_report(UsageReport report);
    // The report of the control-plane folder `state_root`.
    static UsageDashboard load(const std::filesystem::path& state_root);
};

}  // namespace hoc::usage
