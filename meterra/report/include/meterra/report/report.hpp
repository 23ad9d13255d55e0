#pragma once
// The usage report of a window: the finished runs' rows, selected, ordered,
// and summed in total and per provider, agent and model.

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "meterra/report/usage_run.hpp"

namespace usage {

struct UsageTotals {
    std::uint64_t runs = 0;
    std::uint64_t runs_failed = 0;
    std::uint64_t tokens_total_known = 0;
    std::uint64_t runs_tokens_unknown = 0;
    std::map<std::string, double> cost_by_unit;
    std::uint64_t runs_cost_unknown = 0;
};

struct UsageDimension {
    std::string name;
    UsageTotals totals;
};

struct UsageDimensions {
    std::vector<UsageDimension> providers, agents, models;
};

// Per agent (lower-cased): the session ids, rows without one, and days of
// the recorded runs, so that local usage can tell their sessions apart.
struct HySessions {
    struct Agent {
        std::set<std::string> sessions;
        std::uint64_t without_session_id = 0;
        std::set<std::string> days;
        bool operator==(const Agent&) const = default;
    };
    std::map<std::string, Agent> agents;
    bool operator==(const HySessions&) const = default;
    static HySessions from_runs(const std::vector<UsageRun>& runs);
};

struct UsageRecovery {
    bool refreshing = false;
    std::uint64_t pending_runs = 0, cached_runs = 0, stale_runs = 0;
    std::map<std::string, std::vector<std::string>> stale_fields;
    std::uint64_t unavailable_runs = 0;
    std::map<std::string, std::uint64_t> failure_reasons;
    std::optional<std::string> refreshed_at;
    std::optional<std::string> last_error;
};

struct LocalSource {
    std::string agent, source;
    std::uint64_t sessions_seen = 0, counted = 0, matched_hy = 0, hy_without_session_id = 0, withheld_days = 0;
    std::string note;
    bool refreshing = false, stale = false;
    std::optional<std::string> refreshed_at, error;
};

struct UsageReport {
    std::string generated_at;
    UsageFilter filter;
    std::vector<UsageRun> runs;
    UsageTotals totals;
    UsageDimensions dimensions;
    std::vector<std::string> unpricedModels;
    std::vector<LocalSource> local_sources;
    UsageRecovery recovery;
};

using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;

UsageTotals totals(const std::vector<UsageRun>& rows);
enum class DimensionKey { Provider, Agent, Model };
std::vector<UsageDimension> dimensions(const std::vector<UsageRun>& rows, DimensionKey key);
// Newest first; equal times by run id.
void sort_report_order(std::vector<UsageRun>& rows);
// Every row of `<control_plane>/runtime_runs`, in listing order.
std::vector<UsageRun> scan_runs(const std::filesystem::path& control_plane);

// The report from the recorded runs (completed from recovered transcripts)
// and the local usage store beside them (<control_plane>/../telemetry).
UsageReport usage_report(const std::filesystem::path& control_plane, Instant now, const UsageFilter& filter);

nlohmann::ordered_json to_json(const UsageTotals& totals);
nlohmann::ordered_json to_json(const UsageReport& report);

}  // namespace usage
