#include "model/lifecycle_summary.hpp"

#include "model/lenient.hpp"
#include "model/run_state.hpp"
#include "model/trust.hpp"

namespace hy::control::model {
namespace {


std::optional<std::int64_t> last_stage_exit_code(const LifecycleRun& run) {
    if (run.stages.empty()) return std::nullopt;
    const auto& await = run.stages.back().await;
    if (!await.is_object()) return std::nullopt;
    auto it = await.find("exit_code");
    if (it == await.end()) return std::nullopt;
    return coerce_int_value(*it);
}

std::optional<std::int64_t> effective_dou_index(const LifecycleRun& run,
                                                std::optional<std::int64_t> report_dou_index) {
    if (run.dou_index && run.dou_index->value) return run.dou_index->value;
    if (report_dou_index) return report_dou_index;
    if (run.baton.dou_index) return run.baton.dou_index;
    if (!run.stages.empty()) return run.stages.back().dou_index;
    return std::nullopt;
}

template <class T>
nlohmann::json opt_value(const std::optional<T>& v) {
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

}  // namespace

std::string lifecycle_next_action(const LifecycleRun& run, std::string_view updated_at, text::Instant now) {
    if (run.status == "abandoned") {
        std::string age = "unknown age";
        if (!updated_at.empty()) {
            if (auto t = text::parse_rfc3339(updated_at)) age = age_label(*t, now);
        }
        return "Abandoned \xC2\xB7 " + age + " without owner";
    }
    for (const auto& c : run.human_controls) {
        if (!c.empty()) return "Operator: " + c;
    }
    const auto& b = run.baton;
    if (!b.next_stage.empty() && !b.next_agent.empty()) {
        return "Launch " + b.next_stage + " with " + b.next_agent;
    }
    if (!b.next_stage.empty()) return "Advance to " + b.next_stage;
    if (!b.next_agent.empty()) return "Hand off to " + b.next_agent;
    return "Inspect the latest runtime event";
}

LifecycleRunSummary lifecycle_summary(const LifecycleRun& run, std::string_view updated_at,
                                      std::optional<std::int64_t> report_dou_index, text::Instant now) {
    LifecycleRunSummary s;
    s.schema = run.schema;
    s.run_id = run.run_id;
    s.workflow = run.workflow;
    s.status = or_unknown(run.status);
    s.agent = or_unknown(run.agent);
    s.root = run.root;
    if (!run.stages.empty() && !run.stages.back().id.empty()) {
        s.current_stage = run.stages.back().id;
    } else {
        s.current_stage = run.baton.from_stage;
    }
    s.next_stage = !run.baton.next_stage.empty() ? run.baton.next_stage : run.next_stage;
    s.next_agent = run.baton.next_agent;
    s.exit_code = last_stage_exit_code(run);
    s.dou_index = effective_dou_index(run, report_dou_index);
    s.baton_dou_index = run.baton.dou_index;
    s.accepted_dou = run.accepted_dou ? *run.accepted_dou
                                      : static_cast<std::int64_t>(run.accepted_dou_findings.size());
    s.dou_readiness = !s.dou_index ? "unknown" : *s.dou_index == 0 ? "zero" : "open";
    s.human_controls = run.human_controls;
    s.human_controls_count = run.human_controls.size();
    s.operator_actions_count = run.operator_actions.size();
    s.next_action = lifecycle_next_action(run, updated_at, now);
    s.state_path = run.state_path;
    s.report_path = run.report_path;
    s.transcript_path = run.transcript_path;
    s.updated_at = std::string(updated_at);
    s.source = std::string(LIFECYCLE_SOURCE);
    return s;
}

LifecycleRunSummary lifecycle_summary(const LifecycleRun& run, std::string_view updated_at,
                                      std::optional<std::int64_t> report_dou_index) {
    return lifecycle_summary(run, updated_at, report_dou_index, text::now_utc());
}

RunStatus lifecycle_to_run_status(const LifecycleRun& run, std::string updated_at,
                                  std::optional<std::int64_t> report_dou_index, text::Instant now) {
    LifecycleRunSummary s = lifecycle_summary(run, updated_at, report_dou_index, now);
    RunStatus r;
    r.state = s.status;
    bool final = is_final_state(r.state);
    RunHealth health = final ? RunHealth::Final : recency_health(updated_at, now);
    auto axes = delivery_axes_for_receipt(r.state, run.execution_state, run.proof_state, run.delivery_state);

    r.run_id = s.run_id;
    r.agent = s.agent;
    r.skill = s.workflow.empty() ? std::string("lifecycle") : s.workflow;
    r.mode = "lifecycle";
    r.root = s.root;
    r.operator_session = operator_session_name(s.root, run.run_id);
    r.latest_report = s.report_path;
    r.latest_transcript = s.transcript_path;
    r.last_error = run.error;
    r.updated_at = updated_at;
    r.started_at = std::move(updated_at);
    r.health = std::string(health_text(health));
    r.source = std::string(LIFECYCLE_SOURCE);
    r.lock_present = false;
    if (final) {
        r.exit_code = s.exit_code;
        r.liveness = "terminal";
        r.process_truth = "terminal";
    }
    r.execution_state = axes.execution_state;
    r.proof_state = axes.proof_state;
    r.delivery_state = axes.delivery_state;

    RunControls c;
    c.native_resume_candidate = r.native_resume_candidate();
    c.await = !final;
    r.controls = std::move(c);
    return r;
}

RunStatus lifecycle_to_run_status(const LifecycleRun& run, std::string updated_at,
                                  std::optional<std::int64_t> report_dou_index) {
    return lifecycle_to_run_status(run, std::move(updated_at), report_dou_index, text::now_utc());
}

nlohmann::json lifecycle_summary_to_value(const LifecycleRunSummary& s) {
    nlohmann::json j = nlohmann::json::object();
    j["schema"] = opt_value(s.schema);
    j["run_id"] = s.run_id;
    j["workflow"] = s.workflow;
    j["status"] = s.status;
    j["agent"] = s.agent;
    j["root"] = s.root;
    j["current_stage"] = s.current_stage;
    j["next_stage"] = s.next_stage;
    j["next_agent"] = s.next_agent;
    j["exit_code"] = opt_value(s.exit_code);
    j["dou_index"] = opt_value(s.dou_index);
    j["baton_dou_index"] = opt_value(s.baton_dou_index);
    j["accepted_dou"] = s.accepted_dou;
    j["dou_readiness"] = s.dou_readiness;
    j["human_controls"] = s.human_controls;
    j["human_controls_count"] = s.human_controls_count;
    j["operator_actions_count"] = s.operator_actions_count;
    j["next_action"] = s.next_action;
    j["state_path"] = s.state_path;
    j["report_path"] = s.report_path;
    j["transcript_path"] = s.transcript_path;
    j["updated_at"] = s.updated_at;
    j["source"] = s.source;
    return j;
}

}  // namespace hy::control::model
