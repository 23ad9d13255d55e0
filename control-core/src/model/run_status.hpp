#pragma once
// The derived run record: one agent run as every control-plane reader sees
// it once its sources are merged.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/node.hpp"
#include "json/read_error.hpp"
#include "json/writer.hpp"
#include "model/continuity.hpp"
#include "model/operator_agent.hpp"
#include "model/trust.hpp"
#include "model/values.hpp"

namespace hy::control::model {

struct RunStatus {
    std::string run_id;
    std::string state;
    std::string agent;
    std::string skill;
    std::string mode;
    std::string root;
    std::string commit_sha;
    std::string operator_session;
    std::string latest_report;
    std::string latest_transcript;
    std::string last_error;
    std::string updated_at;
    std::string started_at;
    std::string health;
    std::string source;
    bool lock_present = false;
    std::optional<std::int64_t> exit_code;
    std::string liveness;
    std::optional<std::int64_t> launcher_pid;
    std::string completed_at;
    std::string session_id;
    std::string logical_session_id;
    std::optional<std::int64_t> current_loop;
    std::optional<std::int64_t> total_loops;
    std::optional<std::int64_t> owner_pid;
    std::optional<std::int64_t> worker_pid;
    std::optional<std::int64_t> worker_pgid;
    std::optional<bool> worker_alive;
    std::string process_truth;
    std::string process_truth_reason;
    std::optional<OperatorAgentProjection> operator_agent;
    std::optional<ContinuityPolicyProjection> continuity;
    bool recovery_required = false;
    std::string stop_reason;
    std::string agent_session_id;
    std::string runtime_session_id;
    std::string resume_of;
    std::optional<std::uint64_t> attempt;
    std::optional<SettlementVerdict> settlement_verdict;
    std::optional<SettlementTui> settlement_tui;
    std::string settlement_reason;
    std::string settlement_source;
    std::string settlement_at;
    std::string settlement_claim_digest;
    std::optional<bool> settlement_waived;
    std::optional<std::uint64_t> settlement_revision;
    std::optional<TrustReceiptV1> trust_receipt;
    std::optional<RunControls> controls;
    std::optional<ExecutionState> execution_state;
    std::optional<ProofState> proof_state;
    std::optional<DeliveryState> delivery_state;
    std::optional<DeliverySealRef> seal;

    bool is_terminal() const;
    std::optional<NativeResumeCandidate> native_resume_candidate() const;

    bool operator==(const RunStatus&) const = default;
};

json::ReadResult<RunStatus> run_status_from_node(const json::Node& v);
// From a parsed value, as the retained snapshot file is read.
json::ReadResult<RunStatus> run_status_from_value(const nlohmann::json& v);

// Compact object, keys in declaration order.
void write_json(json::Writer& w, const RunStatus& r);
// The same keys in a generic value (printed in byte order of the keys).
nlohmann::json run_status_to_value(const RunStatus& r);
// `"key":{...}` or `"key":null`, as a member of the enclosing object.
void write_optional_run_member(json::Writer& w, std::string_view key, const std::optional<RunStatus>& r);
// `"key":[{...},...]`, as a member of the enclosing object.
void write_run_list_member(json::Writer& w, std::string_view key, std::span<const RunStatus> runs);

}  // namespace hy::control::model
