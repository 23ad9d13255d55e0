#pragma once
// A lifecycle run shown as a summary with its next action, and as a derived
// run record.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/lifecycle.hpp"
#include "model/run_status.hpp"
#include "text/rfc3339.hpp"

namespace hy::control::model {

struct LifecycleRunSummary {
    std::optional<std::string> schema;
    std::string run_id;
    std::string workflow;
    std::string status;
    std::string agent;
    std::string root;
    std::string current_stage;
    std::string next_stage;
    std::string next_agent;
    std::optional<std::int64_t> exit_code;
    std::optional<std::int64_t> dou_index;
    std::optional<std::int64_t> baton_dou_index;
    std::int64_t accepted_dou = 0;
    std::string dou_readiness;
    std::vector<std::string> human_controls;
    std::size_t human_controls_count = 0;
    std::size_t operator_actions_count = 0;
    std::string next_action;
    std::string state_path;
    std::string report_path;
    std::string transcript_path;
    std::string updated_at;
    std::string source;
    bool operator==(const LifecycleRunSummary&) const = default;
};

inline constexpr std::string_view LIFECYCLE_SOURCE = "lifecycle_runs";

// `updated_at` is the state file's modification time as RFC 3339 text (empty
// when unknown); `report_dou_index` the index found in the run's reports.
LifecycleRunSummary lifecycle_summary(const LifecycleRun& run, std::string_view updated_at,
                                      std::optional<std::int64_t> report_dou_index, text::Instant now);
LifecycleRunSummary lifecycle_summary(const LifecycleRun& run, std::string_view updated_at,
                                      std::optional<std::int64_t> report_dou_index);

std::string lifecycle_next_action(const LifecycleRun& run, std::string_view updated_at, text::Instant now);

RunStatus lifecycle_to_run_status(const LifecycleRun& run, std::string updated_at,
                                  std::optional<std::int64_t> report_dou_index, text::Instant now);
RunStatus lifecycle_to_run_status(const LifecycleRun& run, std::string updated_at,
                                  std::optional<std::int64_t> report_dou_index);

// All 23 keys, absent values as null, in a generic value (keys sorted).
nlohmann::json lifecycle_summary_to_value(const LifecycleRunSummary& s);

}  // namespace hy::control::model
