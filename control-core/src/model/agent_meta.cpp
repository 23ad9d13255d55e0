#include "model/agent_meta.hpp"

#include "json/record.hpp"
#include "model/lenient.hpp"
#include "model/run_state.hpp"
#include "text/unicode.hpp"

namespace hy::control::model {
namespace {

using json::Field;
using json::via;
using M = AgentMeta;

const Field<M> FIELDS[] = {
    {"run_id", via<&M::run_id, json::read_text>},
    {"root", via<&M::root, json::read_text>},
    {"commit_sha", via<&M::commit_sha, json::read_text>},
    {"skill_code", via<&M::skill_code, json::read_text>},
    {"status", via<&M::status, json::read_text>},
    {"updated_at", via<&M::updated_at, json::read_text>},
    {"started_at", via<&M::started_at, json::read_text>},
    {"agent", via<&M::agent, json::read_text>},
    {"mode", via<&M::mode, json::read_text>},
    {"report", via<&M::report, json::read_text>},
    {"transcript", via<&M::transcript, json::read_text>},
    {"message", via<&M::message, json::read_text>},
    {"reason", via<&M::reason, json::read_text>},
    {"exit_code", via<&M::exit_code, de_coerced_int>},
    {"liveness", via<&M::liveness, json::read_text>},
    {"launcher_pid", via<&M::launcher_pid, de_coerced_int>},
    {"completed_at", via<&M::completed_at, json::read_text>},
    {"session_id", via<&M::session_id, json::read_text>},
    {"logical_session_id", via<&M::logical_session_id, json::read_text>, false, "workspace_session_id",
     "halcyra_session_id"},
    {"owner_pid", via<&M::owner_pid, de_coerced_int>},
    {"worker_pid", via<&M::worker_pid, de_coerced_int>},
    {"worker_pgid", via<&M::worker_pgid, de_coerced_int>},
    {"worker_alive", via<&M::worker_alive, json::read_opt_bool>},
    {"process_truth", via<&M::process_truth, json::read_text>},
    {"process_truth_reason", via<&M::process_truth_reason, json::read_text>},
    {"role", via<&M::role, json::read_text>},
    {"prompt_role", via<&M::prompt_role, json::read_text>},
    {"provider_session_id", via<&M::provider_session_id, json::read_text>},
    {"operator_policy", via<&M::operator_policy, json::read_opt_record<OperatorAgentPolicyProjection,
                                                                       operator_agent_policy_from_node>>},
    {"continuity", via<&M::continuity, json::read_opt_record<ContinuityPolicyProjection, continuity_from_node>>},
    {"supervision", via<&M::supervision, json::read_opt_record<SupervisionRelationProjection,
                                                               supervision_relation_from_node>>},
    {"stop_actor_run_id", via<&M::stop_actor_run_id, json::read_text>},
    {"recovery_required", via<&M::recovery_required, json::read_bool>},
    {"stop_reason", via<&M::stop_reason, json::read_text>},
    {"agent_session_id", via<&M::agent_session_id, json::read_text>},
    {"runtime_session_id", via<&M::runtime_session_id, json::read_text>},
    {"resume_of", via<&M::resume_of, json::read_text>},
    {"attempt", via<&M::attempt, de_optional_u64>},
    {"prompt", via<&M::prompt, json::read_text>},
    {"file", via<&M::file, json::read_text>},
    {"settlement_verdict", via<&M::settlement_verdict, de_optional_settlement_verdict>},
    {"settlement_tui", via<&M::settlement_tui, de_optional_settlement_tui>},
    {"settlement_reason", via<&M::settlement_reason, json::read_text>},
    {"settlement_source", via<&M::settlement_source, json::read_text>},
    {"settlement_at", via<&M::settlement_at, json::read_text>},
    {"settlement_claim_digest", via<&M::settlement_claim_digest, json::read_text>},
    {"settlement_waived", via<&M::settlement_waived, json::read_opt_bool>},
    {"settlement_revision", via<&M::settlement_revision, de_optional_u64>},
    {"trust_receipt", via<&M::trust_receipt, json::read_opt_record<TrustReceiptV1, trust_receipt_from_node>>},
};
static_assert(std::size(FIELDS) == 49);


}  // namespace

json::ReadResult<AgentMeta> agent_meta_from_node(const json::Node& v) {
    return json::read_record<M>(v, "AgentMeta", FIELDS);
}

json::ReadResult<AgentMeta> agent_meta_from_value(const nlohmann::json& v) {
    return agent_meta_from_node(json::from_generic(v));
}

std::optional<RunStatus> AgentMeta::normalize(text::Instant now) const {
    std::string_view id = text::trim(run_id);
    if (id.empty()) return std::nullopt;

    RunStatus r;
    r.run_id = std::string(id);
    r.state = or_unknown(status);
    bool final = is_terminal(r.state, liveness, exit_code);
    r.health = std::string(health_text(final ? RunHealth::Final : recency_health(updated_at, now)));
    r.last_error = !message.empty() ? message : reason;
    r.started_at = !started_at.empty() ? started_at : updated_at;

    std::string skill = skill_from_code(skill_code);
    bool await = !final;
    bool retry = final && (skill == "marbles" || !text::trim(prompt).empty() || !text::trim(file).empty());

    r.agent = or_unknown(agent);
    r.skill = skill;
    r.mode = or_unknown(mode);
    r.operator_session = operator_session_name(root, r.run_id);
    if (operator_policy && supervision && !role.empty()) {
        r.operator_agent = OperatorAgentProjection{role,         prompt_role,  provider_session_id,
                                                   *operator_policy, *supervision, stop_actor_run_id};
    }

    r.root = root;
    r.commit_sha = commit_sha;
    r.updated_at = updated_at;
    r.liveness = liveness;
    r.completed_at = completed_at;
    r.session_id = session_id;
    r.logical_session_id = logical_session_id;
    r.process_truth = process_truth;
    r.process_truth_reason = process_truth_reason;
    r.stop_reason = stop_reason;
    r.agent_session_id = agent_session_id;
    r.runtime_session_id = runtime_session_id;
    r.resume_of = resume_of;
    r.settlement_reason = settlement_reason;
    r.settlement_source = settlement_source;
    r.settlement_at = settlement_at;
    r.settlement_claim_digest = settlement_claim_digest;
    r.exit_code = exit_code;
    r.launcher_pid = launcher_pid;
    r.owner_pid = owner_pid;
    r.worker_pid = worker_pid;
    r.worker_pgid = worker_pgid;
    r.attempt = attempt;
    r.settlement_revision = settlement_revision;
    r.worker_alive = worker_alive;
    r.recovery_required = recovery_required;
    r.settlement_waived = settlement_waived;
    r.settlement_verdict = settlement_verdict;
    r.settlement_tui = settlement_tui;
    r.continuity = continuity;
    r.trust_receipt = trust_receipt;
    r.latest_report = report;
    r.latest_transcript = transcript;
    r.source = "agent-meta";
    r.lock_present = false;

    RunControls controls;
    controls.native_resume_candidate = r.native_resume_candidate();
    controls.await = await;
    controls.retry = retry;
    controls.stop = await && worker_alive.value_or(false);
    r.controls = std::move(controls);
    return r;
}

}  // namespace hy::control::model
