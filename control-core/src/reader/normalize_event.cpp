#include "reader/normalize_event.hpp"

#include "model/continuity.hpp"
#include "model/lenient.hpp"
#include "model/run_state.hpp"
#include "model/trust.hpp"
#include "reader/absorb.hpp"
#include "text/unicode.hpp"

namespace hy::control::reader {
namespace {

using model::RunStatus;

const nlohmann::json* member(const nlohmann::json& p, std::string_view key) {
    if (!p.is_object()) return nullptr;
    auto it = p.find(key);
    return it == p.end() ? nullptr : &*it;
}

class Fields {
public:
    Fields(const nlohmann::json& payload, const RunStatus* previous) : p_(payload), prev_(previous) {}

    std::string text(std::string_view key, std::string RunStatus::*field, std::string_view fallback) const {
        std::string v = payload_text(p_, key);
        if (!v.empty()) return v;
        if (prev_) return prev_->*field;
        return std::string(fallback);
    }

    std::optional<std::int64_t> integer(std::string_view key, std::optional<std::int64_t> RunStatus::*field) const {
        if (const auto* v = member(p_, key)) {
            if (auto i = model::coerce_int_value(*v)) return i;
        }
        return prev_ ? prev_->*field : std::nullopt;
    }

    std::optional<std::uint64_t> unsigned_int(std::string_view key,
                                              std::optional<std::uint64_t> RunStatus::*field) const {
        if (const auto* v = member(p_, key)) {
            if (auto u = json_u64(json::from_generic(*v))) return u;
        }
        return prev_ ? prev_->*field : std::nullopt;
    }

    std::optional<bool> flag(std::string_view key, std::optional<bool> RunStatus::*field) const {
        if (const auto* v = member(p_, key); v && v->is_boolean()) return v->get<bool>();
        return prev_ ? prev_->*field : std::nullopt;
    }

    template <class T>
    std::optional<T> record(std::string_view key, std::optional<T> RunStatus::*field,
                            json::ReadResult<T> (*reader)(const json::Node&)) const {
        if (const auto* v = member(p_, key)) {
            if (auto r = reader(json::from_generic(*v))) return std::move(*r);
        }
        return prev_ ? prev_->*field : std::nullopt;
    }

private:
    const nlohmann::json& p_;
    const RunStatus* prev_;
};

bool is_error_state(std::string_view s) {
    return s == "ghost" || s == "failed" || s == "blocked" || s == "stalled" || s == "timed_out";
}

}  // namespace

std::string payload_text(const nlohmann::json& payload, std::string_view key) {
    const auto* v = member(payload, key);
    if (!v || v->is_null()) return {};
    if (v->is_string()) return v->get<std::string>();
    return v->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

RunStatus normalize_event(const model::Event& event, const RunStatus* previous, text::Instant now) {
    const nlohmann::json& p = event.payload;
    Fields f(p, previous);

    const auto* accepted = member(p, "accepted");
    bool accepted_stop = event.kind == "audit:stop" && accepted && accepted->is_boolean() && accepted->get<bool>();
    bool stopped_before = previous && previous->state == "stopped" && !text::trim(previous->stop_reason).empty();

    RunStatus r;
    r.run_id = std::string(text::trim(event.run_id));
    r.state = payload_text(p, "state");
    if (r.state.empty()) {
        if (event.kind.size() >= 10 && event.kind.rfind("lifecycle:", 0) == 0) {
            r.state = event.kind.substr(10);
        } else if (event.kind == "launch") {
            r.state = "created";
        } else if (accepted_stop) {
            r.state = "stopped";
        } else if (previous) {
            r.state = previous->state;
        } else {
            r.state = "unknown";
        }
    }
    r.agent = f.text("agent", &RunStatus::agent, "unknown");
    r.skill = f.text("skill", &RunStatus::skill, "unknown");
    r.mode = f.text("mode", &RunStatus::mode, "unknown");
    r.root = f.text("root", &RunStatus::root, "");
    r.commit_sha = f.text("commit_sha", &RunStatus::commit_sha, "");
    r.operator_session = model::operator_session_name(r.root, r.run_id);
    r.latest_report = f.text("report", &RunStatus::latest_report, "");
    r.latest_transcript = f.text("transcript", &RunStatus::latest_transcript, "");
    r.updated_at = !event.ts.empty() ? event.ts : previous ? previous->updated_at : std::string();
    r.started_at = payload_text(p, "started_at");
    if (r.started_at.empty()) {
        r.started_at = previous && !previous->started_at.empty() ? previous->started_at : r.updated_at;
    }
    r.source = "event-stream";
    r.lock_present = previous ? previous->lock_present : false;
    r.exit_code = f.integer("exit_code", &RunStatus::exit_code);
    r.liveness = f.text("liveness", &RunStatus::liveness, "");
    r.launcher_pid = f.integer("launcher_pid", &RunStatus::launcher_pid);
    r.completed_at = f.text("completed_at", &RunStatus::completed_at, "");
    r.session_id = f.text("session_id", &RunStatus::session_id, "");
    r.logical_session_id = payload_text(p, "halcyra_session_id");
    if (r.logical_session_id.empty()) r.logical_session_id = payload_text(p, "workspace_session_id");
    if (r.logical_session_id.empty() && previous) r.logical_session_id = previous->logical_session_id;
    if (previous) {
        r.current_loop = previous->current_loop;
        r.total_loops = previous->total_loops;
        r.operator_agent = previous->operator_agent;
    }
    r.owner_pid = f.integer("owner_pid", &RunStatus::owner_pid);
    r.worker_pid = f.integer("worker_pid", &RunStatus::worker_pid);
    r.worker_pgid = f.integer("worker_pgid", &RunStatus::worker_pgid);
    r.worker_alive = f.flag("worker_alive", &RunStatus::worker_alive);
    r.process_truth = f.text("process_truth", &RunStatus::process_truth, "");
    r.process_truth_reason = f.text("process_truth_reason", &RunStatus::process_truth_reason, "");
    r.continuity = f.record("continuity", &RunStatus::continuity, model::continuity_from_node);
    if (const auto* v = member(p, "recovery_required"); v && v->is_boolean()) {
        r.recovery_required = v->get<bool>();
    } else {
        r.recovery_required = previous ? previous->recovery_required : false;
    }
    r.stop_reason = f.text("stop_reason", &RunStatus::stop_reason, "");
    r.agent_session_id = f.text("agent_session_id", &RunStatus::agent_session_id, "");
    r.runtime_session_id = f.text("runtime_session_id", &RunStatus::runtime_session_id, "");
    r.resume_of = f.text("resume_of", &RunStatus::resume_of, "");
    r.attempt = f.unsigned_int("attempt", &RunStatus::attempt);
    r.settlement_verdict = settlement_verdict(payload_text(p, "settlement_verdict"));
    if (!r.settlement_verdict && previous) r.settlement_verdict = previous->settlement_verdict;
    r.settlement_tui = settlement_tui(payload_text(p, "settlement_tui"));
    if (!r.settlement_tui && previous) r.settlement_tui = previous->settlement_tui;
    r.settlement_reason = f.text("settlement_reason", &RunStatus::settlement_reason, "");
    r.settlement_source = f.text("settlement_source", &RunStatus::settlement_source, "");
    r.settlement_at = f.text("settlement_at", &RunStatus::settlement_at, "");
    r.settlement_claim_digest = f.text("settlement_claim_digest", &RunStatus::settlement_claim_digest, "");
    r.settlement_waived = f.flag("settlement_waived", &RunStatus::settlement_waived);
    r.settlement_revision = f.unsigned_int("settlement_revision", &RunStatus::settlement_revision);
    r.trust_receipt = f.record("trust_receipt", &RunStatus::trust_receipt, model::trust_receipt_from_node);

    std::string error = payload_text(p, "error");
    if (error.empty()) error = payload_text(p, "last_error");
    if (error.empty() && previous) error = previous->last_error;
    if (error.empty() && event.kind != "state" && is_error_state(r.state)) error = event.message;
    r.last_error = std::move(error);

    std::string health = payload_text(p, "health");
    if (health == "final" || health == "stalled" || health == "unknown") {
        r.health = health;
    } else {
        std::string reference = payload_text(p, "heartbeat_at");
        if (reference.empty()) reference = r.updated_at;
        r.health = std::string(model::health_text(model::state_health(r.state, reference, now)));
    }

    enrich_run_status(r, json::from_generic(p.is_object() ? p : nlohmann::json::object()), nullptr);

    if (accepted_stop || stopped_before) {
        r.state = "stopped";
        r.health = "final";
        r.last_error.clear();
        r.recovery_required = false;
        if (r.liveness.empty()) r.liveness = "terminal";
        if (stopped_before) {
            r.updated_at = previous->updated_at;
            r.completed_at = previous->completed_at;
            r.exit_code = previous->exit_code;
            r.liveness = previous->liveness;
            r.stop_reason = previous->stop_reason;
        }
        r.controls = model::RunControls{false, false, false, r.native_resume_candidate()};
    }
    return r;
}

}  // namespace hy::control::reader
