#pragma once
// The runtime's run metadata (`meta.json`) and its normalisation into a
// derived run record.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "json/node.hpp"
#include "json/read_error.hpp"
#include "model/continuity.hpp"
#include "model/operator_agent.hpp"
#include "model/run_status.hpp"
#include "model/trust.hpp"
#include "model/values.hpp"
#include "text/rfc3339.hpp"

namespace hy::control::model {

struct AgentMeta {
    std::string run_id;
    std::string root;
    std::string commit_sha;
    std::string skill_code;
    std::string status;
    std::string updated_at;
    std::string started_at;
    std::string agent;
    std::string mode;
    std::string report;
    std::string transcript;
    std::string message;
    std::string reason;
    std::optional<std::int64_t> exit_code;
    std::string liveness;
    std::optional<std::int64_t> launcher_pid;
    std::string completed_at;
    std::string session_id;
    std::string logical_session_id;
    std::optional<std::int64_t> owner_pid;
    std::optional<std::int64_t> worker_pid;
    std::optional<std::int64_t> worker_pgid;
    std::optional<bool> worker_alive;
    std::string process_truth;
    std::string process_truth_reason;
    std::string role;
    std::string prompt_role;
    std::string provider_session_id;
    std::optional<OperatorAgentPolicyProjection> operator_policy;
    std::optional<ContinuityPolicyProjection> continuity;
    std::optional<SupervisionRelationProjection> supervision;
    std::string stop_actor_run_id;
    bool recovery_required = false;
    std::string stop_reason;
    std::string agent_session_id;
    std::string runtime_session_id;
    std::string resume_of;
    std::optional<std::uint64_t> attempt;
    std::string prompt;
    std::string file;
    std::optional<SettlementVerdict> settlement_verdict;
    std::optional<SettlementTui> settlement_tui;
    std::string settlement_reason;
    std::string settlement_source;
    std::string settlement_at;
    std::string settlement_claim_digest;
    std::optional<bool> settlement_waived;
    std::optional<std::uint64_t> settlement_revision;
    std::optional<TrustReceiptV1> trust_receipt;

    // Nothing when the run id is blank.
    std::optional<RunStatus> normalize(text::Instant now) const;
};

json::ReadResult<AgentMeta> agent_meta_from_node(const json::Node& v);
json::ReadResult<AgentMeta> agent_meta_from_value(const nlohmann::json& v);

}  // namespace hy::control::model
