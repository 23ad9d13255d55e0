#include "model/merge.hpp"

#include "text/rfc3339.hpp"

namespace hy::control::model {
namespace {

void take_text(std::string& out, std::string& primary, std::string& secondary) {
    out = std::move(!primary.empty() ? primary : secondary);
}

template <class T>
void take_present(std::optional<T>& out, std::optional<T>& primary, std::optional<T>& secondary) {
    out = std::move(primary ? primary : secondary);
}

bool primary_is_incoming(const RunStatus& existing, const RunStatus& incoming) {
    auto e = text::parse_rfc3339(existing.updated_at);
    if (!e) return true;
    auto i = text::parse_rfc3339(incoming.updated_at);
    return i && *i > *e;
}

bool settlement_from_secondary(const RunStatus& p, const RunStatus& s) {
    if (p.settlement_revision) {
        return s.settlement_revision && *s.settlement_revision > *p.settlement_revision;
    }
    if (s.settlement_revision) return true;
    return !p.settlement_verdict.has_value();
}

}  // namespace

RunStatus merge_status(std::optional<RunStatus> existing, RunStatus incoming) {
    if (!existing) return incoming;
    bool incoming_first = primary_is_incoming(*existing, incoming);
    RunStatus& p = incoming_first ? incoming : *existing;
    RunStatus& s = incoming_first ? *existing : incoming;

    RunStatus m;
    m.run_id = std::move(p.run_id);
    m.state = std::move(p.state);
    m.health = std::move(p.health);
    m.source = std::move(p.source);

    take_text(m.agent, p.agent, s.agent);
    take_text(m.skill, p.skill, s.skill);
    take_text(m.mode, p.mode, s.mode);
    take_text(m.root, p.root, s.root);
    take_text(m.commit_sha, p.commit_sha, s.commit_sha);
    take_text(m.operator_session, p.operator_session, s.operator_session);
    take_text(m.latest_report, p.latest_report, s.latest_report);
    take_text(m.latest_transcript, p.latest_transcript, s.latest_transcript);
    take_text(m.last_error, p.last_error, s.last_error);
    take_text(m.updated_at, p.updated_at, s.updated_at);
    take_text(m.started_at, p.started_at, s.started_at);
    take_text(m.liveness, p.liveness, s.liveness);
    take_text(m.completed_at, p.completed_at, s.completed_at);
    take_text(m.session_id, p.session_id, s.session_id);
    take_text(m.logical_session_id, p.logical_session_id, s.logical_session_id);
    take_text(m.process_truth, p.process_truth, s.process_truth);
    take_text(m.process_truth_reason, p.process_truth_reason, s.process_truth_reason);
    take_text(m.stop_reason, p.stop_reason, s.stop_reason);
    take_text(m.agent_session_id, p.agent_session_id, s.agent_session_id);
    take_text(m.runtime_session_id, p.runtime_session_id, s.runtime_session_id);
    take_text(m.resume_of, p.resume_of, s.resume_of);

    take_present(m.exit_code, p.exit_code, s.exit_code);
    take_present(m.launcher_pid, p.launcher_pid, s.launcher_pid);
    take_present(m.current_loop, p.current_loop, s.current_loop);
    take_present(m.total_loops, p.total_loops, s.total_loops);
    take_present(m.owner_pid, p.owner_pid, s.owner_pid);
    take_present(m.worker_pid, p.worker_pid, s.worker_pid);
    take_present(m.worker_pgid, p.worker_pgid, s.worker_pgid);
    take_present(m.worker_alive, p.worker_alive, s.worker_alive);
    take_present(m.attempt, p.attempt, s.attempt);
    take_present(m.operator_agent, p.operator_agent, s.operator_agent);
    take_present(m.continuity, p.continuity, s.continuity);
    take_present(m.execution_state, p.execution_state, s.execution_state);
    take_present(m.proof_state, p.proof_state, s.proof_state);
    take_present(m.delivery_state, p.delivery_state, s.delivery_state);
    take_present(m.seal, p.seal, s.seal);

    m.lock_present = p.lock_present || s.lock_present;
    m.recovery_required = p.recovery_required || s.recovery_required;

    RunStatus& st = settlement_from_secondary(p, s) ? s : p;
    m.settlement_verdict = st.settlement_verdict;
    m.settlement_tui = st.settlement_tui;
    m.settlement_reason = std::move(st.settlement_reason);
    m.settlement_source = std::move(st.settlement_source);
    m.settlement_at = std::move(st.settlement_at);
    m.settlement_claim_digest = std::move(st.settlement_claim_digest);
    m.settlement_waived = st.settlement_waived;
    m.settlement_revision = st.settlement_revision;
    m.trust_receipt = std::move(st.trust_receipt);

    bool terminal = m.is_terminal();
    RunControls c;
    if (terminal) {
        c.await = false;
        c.stop = false;
    } else if (p.controls) {
        c.await = p.controls->await;
        c.stop = p.controls->stop;
    } else {
        c.await = true;
        c.stop = m.worker_alive.value_or(false);
    }
    c.retry = (p.controls && p.controls->retry) || (s.controls && s.controls->retry);
    c.native_resume_candidate = m.native_resume_candidate();
    m.controls = std::move(c);
    return m;
}

}  // namespace hy::control::model
