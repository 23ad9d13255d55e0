// Runtime run folders: resolution into run records, freshness, the terminal
// overlay, the recovery completion of snapshots, and delivery seals.

#include <dirent.h>

#include "model/continuity.hpp"
#include "model/lenient.hpp"
#include "model/operator_agent.hpp"
#include "model/run_state.hpp"
#include "reader/absorb.hpp"
#include "reader/control_plane.hpp"
#include "reader/discovery.hpp"
#include "reader/files.hpp"
#include "text/unicode.hpp"

namespace hy::control::reader {
namespace {

// A state that is active never ends by exit code or completion time.
bool meta_terminal(std::string_view state, const std::optional<std::int64_t>& exit_code,
                   std::string_view completed_at) {
    if (model::is_final_state(state)) return true;
    return !model::is_active_state(state) && (!completed_at.empty() || exit_code.has_value());
}

template <class T>
std::optional<T> record_of(const json::Node& obj, std::string_view key,
                           json::ReadResult<T> (*reader)(const json::Node&)) {
    const json::Node* v = obj.find(key);
    if (!v || v->is_null()) return std::nullopt;
    auto r = reader(*v);
    if (!r) return std::nullopt;
    return std::move(*r);
}

std::optional<std::uint64_t> u64_of(const json::Node& obj, std::string_view key) {
    const json::Node* v = obj.find(key);
    return v ? json_u64(*v) : std::nullopt;
}

}  // namespace

std::optional<RunStatus> ControlPlane::resolve_runtime_run(std::string_view raw_id) const {
    std::string id(text::trim(raw_id));
    if (!is_safe_run_id(id)) return std::nullopt;
    fs::path dir = runtime_run_dir(id);
    if (!is_folder_path(dir)) return std::nullopt;
    json::Node meta = read_json_within(control_plane_, dir / "meta.json").value_or(json::Node{});
    if (!meta.is_object()) meta = json::Node{json::Object{}};

    RunStatus r;
    r.run_id = id;
    r.state = nonempty_text(meta, "status", "state");
    if (r.state.empty()) r.state = "launching";
    r.exit_code = int_of(meta, "exit_code");
    r.completed_at = text_of(meta, "completed_at");
    bool terminal = meta_terminal(r.state, r.exit_code, r.completed_at);

    r.latest_transcript = text_of(meta, "transcript");
    if (r.latest_transcript.empty() && is_regular_path(dir / "transcript.log")) {
        r.latest_transcript = lossy_path_text(dir / "transcript.log");
    }
    r.updated_at = text_of(meta, "updated_at");
    if (r.updated_at.empty()) r.updated_at = r.completed_at;
    r.agent = text_of(meta, "agent");
    r.skill = nonempty_text(meta, "skill", "workflow");
    r.mode = text_of(meta, "mode");
    r.root = text_of(meta, "root");
    r.commit_sha = text_of(meta, "commit_sha");
    r.operator_session = text_of(meta, "operator_session");
    r.latest_report = text_of(meta, "report");
    r.last_error = nonempty_text(meta, "message", "reason");
    r.started_at = text_of(meta, "started_at");
    r.health = terminal ? "final" : "active";
    r.source = "runtime_runs";
    r.liveness = terminal ? "terminal" : text_of(meta, "liveness");
    r.session_id = text_of(meta, "session_id");
    r.logical_session_id = nonempty_text(meta, "halcyra_session_id", "workspace_session_id");
    r.owner_pid = int_of(meta, "owner_pid");
    r.worker_pid = int_of(meta, "worker_pid");
    r.worker_pgid = int_of(meta, "worker_pgid");
    r.worker_alive = flag_of(meta, "worker_alive");
    r.process_truth = text_of(meta, "process_truth");
    r.process_truth_reason = text_of(meta, "process_truth_reason");
    std::string role = text_of(meta, "role");
    auto policy = record_of(meta, "operator_policy", model::operator_agent_policy_from_node);
    auto supervision = record_of(meta, "supervision", model::supervision_relation_from_node);
    if (!role.empty() && policy && supervision) {
        r.operator_agent = model::OperatorAgentProjection{role,
                                                          text_of(meta, "prompt_role"),
                                                          text_of(meta, "provider_session_id"),
                                                          std::move(*policy),
                                                          std::move(*supervision),
                                                          text_of(meta, "stop_actor_run_id")};
    }
    r.continuity = record_of(meta, "continuity", model::continuity_from_node);
    r.recovery_required = flag_of(meta, "recovery_required").value_or(false);
    r.stop_reason = text_of(meta, "stop_reason");
    r.agent_session_id = text_of(meta, "agent_session_id");
    r.runtime_session_id = text_of(meta, "runtime_session_id");
    r.resume_of = text_of(meta, "resume_of");
    r.attempt = u64_of(meta, "attempt");
    r.settlement_verdict = settlement_verdict(text_of(meta, "settlement_verdict"));
    r.settlement_tui = settlement_tui(text_of(meta, "settlement_tui"));
    r.settlement_reason = text_of(meta, "settlement_reason");
    r.settlement_source = text_of(meta, "settlement_source");
    r.settlement_at = text_of(meta, "settlement_at");
    r.settlement_claim_digest = text_of(meta, "settlement_claim_digest");
    r.settlement_waived = flag_of(meta, "settlement_waived");
    r.settlement_revision = u64_of(meta, "settlement_revision");
    r.trust_receipt = record_of(meta, "trust_receipt", model::trust_receipt_from_node);

    enrich_run_status(r, meta, probe_.get());
    return r;
}

std::vector<RunStatus> ControlPlane::iter_runtime_run_status() const {
    std::vector<RunStatus> out;
    fs::path dir = control_plane_ / "runtime_runs";
    for (const auto& name : list_names(dir).value_or(std::vector<std::string>{})) {
        if (!is_folder_path(dir / name) || !text::is_valid_utf8(name)) continue;
        if (auto r = resolve_runtime_run(name)) out.push_back(std::move(*r));
    }
    return out;
}

bool ControlPlane::runtime_run_is_fresh(std::string_view run_id, text::Instant now) const {
    // The id is joined as it is; a name that is no single component would
    // point outside the runtime folder, so it never counts as fresh.
    if (!is_path_component(run_id)) return false;
    fs::path dir = runtime_run_dir(run_id);
    auto newest = newest_modified({dir, dir / "meta.json", dir / "transcript.log"});
    if (!newest) return false;
    return text::whole_seconds_between(*newest, now) < model::ACTIVE_WINDOW_SECONDS + 1;
}

void refresh_worker_liveness(RunStatus& status, const ProcessProbe& probe) {
    if (status.is_terminal()) {
        status.worker_alive = false;
        bool retry = status.controls && status.controls->retry;
        status.controls = model::RunControls{false, false, retry, status.native_resume_candidate()};
        return;
    }
    if (!status.worker_pid && !status.worker_pgid) return;
    bool worker = status.worker_pid && process_alive(probe, *status.worker_pid);
    if (!worker && status.worker_pgid) worker = process_alive(probe, *status.worker_pgid);
    if (status.owner_pid) {
        bool owner = process_alive(probe, *status.owner_pid);
        status.worker_alive = worker && owner;
        if (!worker || !owner) {
            status.health = "stalled";
            status.liveness = "pid_gone";
            status.recovery_required = true;
        }
    } else {
        status.worker_alive = worker;
    }
    model::RunControls c;
    c.await = status.controls ? status.controls->await : true;
    c.stop = !*status.worker_alive ? false : (status.controls ? status.controls->stop : true);
    c.retry = status.controls && status.controls->retry;
    c.native_resume_candidate = status.native_resume_candidate();
    status.controls = std::move(c);
}

void ControlPlane::overlay_runtime_meta_terminal(RunStatus& status) const {
    if (!is_safe_run_id(status.run_id)) return;
    auto meta = read_json_within(control_plane_, runtime_run_dir(status.run_id) / "meta.json");
    if (!meta) return;
    static const json::Node EMPTY{json::Object{}};
    const json::Node& m = meta->is_object() ? *meta : EMPTY;
    std::string state = text_of(m, "status");
    if (state.empty()) state = text_of(m, "state");
    std::string meta_run_id = text_of(m, "run_id");
    if (!meta_run_id.empty() && meta_run_id != status.run_id) return;
    auto exit_code = int_of(m, "exit_code");
    std::string completed_at = text_of(m, "completed_at");
    if (!meta_terminal(state, exit_code, completed_at)) return;
    auto worker = int_of(m, "worker_pid");
    if (!worker) worker = status.worker_pid;
    auto owner = int_of(m, "owner_pid");
    if (!owner) owner = status.owner_pid;
    if (worker && process_alive(*probe_, *worker)) return;
    if (owner && process_alive(*probe_, *owner)) return;
    if (status.process_truth == "live") return;
    if (!state.empty()) status.state = state;
    status.health = "final";
    status.liveness = "terminal";
    if (!status.exit_code) status.exit_code = exit_code;
    if (status.completed_at.empty() && !completed_at.empty()) status.completed_at = completed_at;
    status.worker_alive = false;
}

RunStatus ControlPlane::attach_runtime_recovery_if_present(RunStatus r, bool probe) const {
    if (!is_safe_run_id(r.run_id)) return r;
    auto meta = read_json_within(control_plane_, runtime_run_dir(r.run_id) / "meta.json");
    if (!meta) {
        if (probe) refresh_worker_liveness(r, *probe_);
        return r;
    }
    static const json::Node EMPTY{json::Object{}};
    const json::Node& m = meta->is_object() ? *meta : EMPTY;
    if (!r.worker_pid) r.worker_pid = int_of(m, "worker_pid");
    if (!r.worker_pgid) r.worker_pgid = int_of(m, "worker_pgid");
    if (!r.worker_alive) r.worker_alive = flag_of(m, "worker_alive");
    if (flag_of(m, "recovery_required") == true) r.recovery_required = true;
    if (r.stop_reason.empty()) r.stop_reason = text_of(m, "stop_reason");
    if (r.commit_sha.empty()) r.commit_sha = text_of(m, "commit_sha");
    if (r.agent_session_id.empty()) r.agent_session_id = text_of(m, "agent_session_id");
    if (r.runtime_session_id.empty()) r.runtime_session_id = text_of(m, "runtime_session_id");
    if (r.logical_session_id.empty()) {
        r.logical_session_id = nonempty_text(m, "halcyra_session_id", "workspace_session_id");
    }
    if (r.resume_of.empty()) r.resume_of = text_of(m, "resume_of");
    if (!r.attempt) r.attempt = u64_of(m, "attempt");
    if (!r.trust_receipt) r.trust_receipt = record_of(m, "trust_receipt", model::trust_receipt_from_node);

    bool had_retry = r.controls && r.controls->retry;
    model::RunControls c;
    if (r.is_terminal()) {
        c.retry = r.skill == "marbles" || has_trimmed_text(m, "prompt") || has_trimmed_text(m, "file") || had_retry;
    } else {
        c.retry = had_retry;
        if (r.controls) {
            c.await = r.controls->await;
            c.stop = r.controls->stop;
        } else {
            c.await = true;
            c.stop = r.worker_alive.value_or(false);
        }
    }
    c.native_resume_candidate = r.native_resume_candidate();
    r.controls = std::move(c);
    if (probe) refresh_worker_liveness(r, *probe_);
    overlay_runtime_meta_terminal(r);
    return r;
}

std::optional<model::DeliverySealRef> ControlPlane::read_seal_ref(std::string_view raw_id) const {
    std::string id(text::trim(raw_id));
    if (!is_safe_run_id(id)) return std::nullopt;
    auto text = read_file_within(control_plane_, runtime_run_dir(id) / "delivery-seal.json");
    if (!text || !text::is_valid_utf8(*text)) return std::nullopt;
    auto seal = model::delivery_seal_from_text(*text);
    if (!seal || seal->seal_id.empty()) return std::nullopt;
    return std::move(*seal);
}

}  // namespace hy::control::reader
