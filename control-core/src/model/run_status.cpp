#include "model/run_status.hpp"

#include "json/record.hpp"
#include "model/run_state.hpp"

namespace hy::control::model {
namespace {

using json::Field;
using json::via;
using R = RunStatus;

const Field<R> FIELDS[] = {
    {"run_id", via<&R::run_id, json::read_text>, true},
    {"state", via<&R::state, json::read_text>, true},
    {"agent", via<&R::agent, json::read_text>, true},
    {"skill", via<&R::skill, json::read_text>, true},
    {"mode", via<&R::mode, json::read_text>, true},
    {"root", via<&R::root, json::read_text>, true},
    {"commit_sha", via<&R::commit_sha, json::read_text>},
    {"operator_session", via<&R::operator_session, json::read_text>, true},
    {"latest_report", via<&R::latest_report, json::read_text>, true},
    {"latest_transcript", via<&R::latest_transcript, json::read_text>, true},
    {"last_error", via<&R::last_error, json::read_text>, true},
    {"updated_at", via<&R::updated_at, json::read_text>, true},
    {"started_at", via<&R::started_at, json::read_text>, true},
    {"health", via<&R::health, json::read_text>, true},
    {"source", via<&R::source, json::read_text>, true},
    {"lock_present", via<&R::lock_present, json::read_bool>, true},
    {"exit_code", via<&R::exit_code, json::read_opt_i64>},
    {"liveness", via<&R::liveness, json::read_text>},
    {"launcher_pid", via<&R::launcher_pid, json::read_opt_i64>},
    {"completed_at", via<&R::completed_at, json::read_text>},
    {"session_id", via<&R::session_id, json::read_text>},
    {"logical_session_id", via<&R::logical_session_id, json::read_text>, false, "workspace_session_id",
     "halcyra_session_id"},
    {"current_loop", via<&R::current_loop, json::read_opt_i64>},
    {"total_loops", via<&R::total_loops, json::read_opt_i64>},
    {"owner_pid", via<&R::owner_pid, json::read_opt_i64>},
    {"worker_pid", via<&R::worker_pid, json::read_opt_i64>},
    {"worker_pgid", via<&R::worker_pgid, json::read_opt_i64>},
    {"worker_alive", via<&R::worker_alive, json::read_opt_bool>},
    {"process_truth", via<&R::process_truth, json::read_text>},
    {"process_truth_reason", via<&R::process_truth_reason, json::read_text>},
    {"operator_agent",
     via<&R::operator_agent, json::read_opt_record<OperatorAgentProjection, operator_agent_record_from_node>>},
    {"continuity",
     via<&R::continuity, json::read_opt_record<ContinuityPolicyProjection, continuity_from_node>>},
    {"recovery_required", via<&R::recovery_required, json::read_bool>},
    {"stop_reason", via<&R::stop_reason, json::read_text>},
    {"agent_session_id", via<&R::agent_session_id, json::read_text>},
    {"runtime_session_id", via<&R::runtime_session_id, json::read_text>},
    {"resume_of", via<&R::resume_of, json::read_text>},
    {"attempt", via<&R::attempt, json::read_opt_u64>},
    {"settlement_verdict", via<&R::settlement_verdict, de_optional_settlement_verdict>},
    {"settlement_tui", via<&R::settlement_tui, de_optional_settlement_tui>},
    {"settlement_reason", via<&R::settlement_reason, json::read_text>},
    {"settlement_source", via<&R::settlement_source, json::read_text>},
    {"settlement_at", via<&R::settlement_at, json::read_text>},
    {"settlement_claim_digest", via<&R::settlement_claim_digest, json::read_text>},
    {"settlement_waived", via<&R::settlement_waived, json::read_opt_bool>},
    {"settlement_revision", via<&R::settlement_revision, json::read_opt_u64>},
    {"trust_receipt", via<&R::trust_receipt, json::read_opt_record<TrustReceiptV1, trust_receipt_from_node>>},
    {"controls", via<&R::controls, json::read_opt_record<RunControls, run_controls_from_node>>},
    {"execution_state", via<&R::execution_state, read_opt_strict<ExecutionState>>},
    {"proof_state", via<&R::proof_state, read_opt_strict<ProofState>>},
    {"delivery_state", via<&R::delivery_state, read_opt_strict<DeliveryState>>},
    {"seal", via<&R::seal, json::read_opt_record<DeliverySealRef, delivery_seal_from_node>>},
};
static_assert(std::size(FIELDS) == 52);

template <class T>
void member_if_present(json::Writer& w, std::string_view key, const std::optional<T>& v) {
    if (!v) return;
    w.key(key);
    if constexpr (std::is_same_v<T, std::int64_t>) {
        w.int64(*v);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        w.uint64(*v);
    } else if constexpr (std::is_same_v<T, bool>) {
        w.boolean(*v);
    } else if constexpr (std::is_enum_v<T>) {
        w.string(to_text(*v));
    } else {
        write_json(w, *v);
    }
}

}  // namespace

bool RunStatus::is_terminal() const { return model::is_terminal(state, liveness, exit_code); }

std::optional<NativeResumeCandidate> RunStatus::native_resume_candidate() const {
    return model::native_resume_candidate(agent, agent_session_id);
}

json::ReadResult<RunStatus> run_status_from_node(const json::Node& v) {
    return json::read_record<R>(v, "RunStatus", FIELDS);
}

json::ReadResult<RunStatus> run_status_from_value(const nlohmann::json& v) {
    return run_status_from_node(json::from_generic(v));
}

void write_json(json::Writer& w, const RunStatus& r) {
    w.begin_object();
    w.member("run_id", r.run_id);
    w.member("state", r.state);
    w.member("agent", r.agent);
    w.member("skill", r.skill);
    w.member("mode", r.mode);
    w.member("root", r.root);
    w.member_if_not_empty("commit_sha", r.commit_sha);
    w.member("operator_session", r.operator_session);
    w.member("latest_report", r.latest_report);
    w.member("latest_transcript", r.latest_transcript);
    w.member("last_error", r.last_error);
    w.member("updated_at", r.updated_at);
    w.member("started_at", r.started_at);
    w.member("health", r.health);
    w.member("source", r.source);
    w.member_bool("lock_present", r.lock_present);
    w.member_opt_i64("exit_code", r.exit_code);
    w.member("liveness", r.liveness);
    w.member_opt_i64("launcher_pid", r.launcher_pid);
    w.member("completed_at", r.completed_at);
    w.member("session_id", r.session_id);
    w.member_if_not_empty("logical_session_id", r.logical_session_id);
    w.member_opt_i64("current_loop", r.current_loop);
    w.member_opt_i64("total_loops", r.total_loops);
    member_if_present(w, "owner_pid", r.owner_pid);
    member_if_present(w, "worker_pid", r.worker_pid);
    member_if_present(w, "worker_pgid", r.worker_pgid);
    member_if_present(w, "worker_alive", r.worker_alive);
    w.member_if_not_empty("process_truth", r.process_truth);
    w.member_if_not_empty("process_truth_reason", r.process_truth_reason);
    member_if_present(w, "operator_agent", r.operator_agent);
    member_if_present(w, "continuity", r.continuity);
    if (r.recovery_required) w.member_bool("recovery_required", true);
    w.member_if_not_empty("stop_reason", r.stop_reason);
    w.member_if_not_empty("agent_session_id", r.agent_session_id);
    w.member_if_not_empty("runtime_session_id", r.runtime_session_id);
    w.member_if_not_empty("resume_of", r.resume_of);
    member_if_present(w, "attempt", r.attempt);
    member_if_present(w, "settlement_verdict", r.settlement_verdict);
    member_if_present(w, "settlement_tui", r.settlement_tui);
    w.member_if_not_empty("settlement_reason", r.settlement_reason);
    w.member_if_not_empty("settlement_source", r.settlement_source);
    w.member_if_not_empty("settlement_at", r.settlement_at);
    w.member_if_not_empty("settlement_claim_digest", r.settlement_claim_digest);
    member_if_present(w, "settlement_waived", r.settlement_waived);
    member_if_present(w, "settlement_revision", r.settlement_revision);
    member_if_present(w, "trust_receipt", r.trust_receipt);
    member_if_present(w, "controls", r.controls);
    member_if_present(w, "execution_state", r.execution_state);
    member_if_present(w, "proof_state", r.proof_state);
    member_if_present(w, "delivery_state", r.delivery_state);
    member_if_present(w, "seal", r.seal);
    w.end_object();
}

nlohmann::json run_status_to_value(const RunStatus& r) { return json::to_json_value(r); }

void write_optional_run_member(json::Writer& w, std::string_view key, const std::optional<RunStatus>& r) {
    w.key(key);
    if (r) {
        write_json(w, *r);
    } else {
        w.null();
    }
}

void write_run_list_member(json::Writer& w, std::string_view key, std::span<const RunStatus> runs) {
    w.key(key);
    w.begin_array();
    for (const auto& r : runs) write_json(w, r);
    w.end_array();
}

}  // namespace hy::control::model
