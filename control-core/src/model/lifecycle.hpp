#pragma once
// A lifecycle run (`lifecycle_runs/<id>/state.json`): a multi-stage workflow
// with its stages, baton, operator actions, dou index and delivery axes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/node.hpp"
#include "json/read_error.hpp"
#include "model/values.hpp"

namespace hy::control::model {

struct LifecycleTransition {
    std::string next_stage;
    std::string requested_next_stage;
    std::string next_agent;
    std::string requested_next_agent;
    std::vector<std::string> conditions;
    std::string fallback_stage;
    std::string audit_after;
    bool operator==(const LifecycleTransition&) const = default;
};

struct LifecycleStage {
    std::string id;
    std::string name;
    std::string workflow;
    std::string phase;
    std::string agent;
    std::string status;
    nlohmann::json launch;  // null when absent
    nlohmann::json await;
    std::string commit_before;
    std::string commit_after;
    std::vector<std::string> changed_files;
    std::vector<std::string> new_commits;
    std::optional<LifecycleTransition> transition;
    std::optional<std::int64_t> dou_index;
    std::optional<ExecutionState> execution_state;
    std::optional<ProofState> proof_state;
    std::optional<DeliveryState> delivery_state;
    bool operator==(const LifecycleStage&) const = default;
};

struct LifecycleDouIndex {
    std::optional<std::int64_t> value;
    std::string stage;
    std::string report;
    bool operator==(const LifecycleDouIndex&) const = default;
};

struct LifecycleBaton {
    std::string from_stage;
    std::string from_phase;
    std::string next_stage;
    std::string next_agent;
    std::string reason;
    std::vector<std::string> previous_reports;
    std::optional<std::int64_t> dou_index;
    std::string audit_after;
    std::string fallback_stage;
    bool operator==(const LifecycleBaton&) const = default;
};

struct LifecycleOperatorAction {
    std::string action;
    std::string at;
    nlohmann::json details;
    bool operator==(const LifecycleOperatorAction&) const = default;
};

struct LifecycleRun {
    std::optional<std::string> schema;
    std::string run_id;
    std::string workflow;
    std::string agent;
    std::string root;
    std::string status;
    std::optional<std::int64_t> pid;
    std::optional<std::int64_t> owner_pid;
    std::optional<std::int64_t> launcher_pid;
    std::string updated_at;
    bool await_stages = false;
    std::optional<std::string> parent_run_id;
    std::vector<LifecycleOperatorAction> operator_actions;
    nlohmann::json spec_document;
    std::string supervisor;
    std::vector<std::string> human_controls;
    std::string state_path;
    std::string report_path;
    std::string transcript_path;
    nlohmann::json context_atlas;
    nlohmann::json manifest;
    LifecycleBaton baton;
    std::vector<LifecycleStage> stages;
    std::string next_stage;
    std::string error;
    std::optional<LifecycleDouIndex> dou_index;
    std::optional<std::int64_t> accepted_dou;
    std::vector<nlohmann::json> accepted_dou_findings;
    std::optional<ExecutionState> execution_state;
    std::optional<ProofState> proof_state;
    std::optional<DeliveryState> delivery_state;
    bool operator==(const LifecycleRun&) const = default;
};

// The whole text of a `state.json`.
json::ReadResult<LifecycleRun> lifecycle_run_from_text(std::string_view text);
json::ReadResult<LifecycleRun> lifecycle_run_from_node(const json::Node& v);

json::ReadResult<LifecycleStage> lifecycle_stage_from_node(const json::Node& v);
json::ReadResult<LifecycleBaton> lifecycle_baton_from_node(const json::Node& v);
json::ReadResult<LifecycleTransition> lifecycle_transition_from_node(const json::Node& v);
json::ReadResult<LifecycleOperatorAction> lifecycle_operator_action_from_node(const json::Node& v);

// The lenient field reader of `dou_index`: a non-object is absent; an object
// is read strictly.
json::VoidResult de_optional_lifecycle_dou_index(const json::Node& v, std::optional<LifecycleDouIndex>& out);

}  // namespace hy::control::model
