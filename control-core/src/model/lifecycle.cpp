#include "model/lifecycle.hpp"

#include "json/parse.hpp"
#include "json/record.hpp"
#include "model/lenient.hpp"

namespace hy::control::model {
namespace {

using json::Field;
using json::via;

json::VoidResult read_any_list(const json::Node& v, std::vector<nlohmann::json>& out) {
    const auto* arr = v.as_array();
    if (!arr) return json::fail_read(json::ReadError::invalid_type(json::describe(v), "a sequence"));
    out.clear();
    out.reserve(arr->size());
    for (const auto& e : *arr) out.push_back(json::to_generic(e));
    return json::done();
}

using T = LifecycleTransition;
const Field<T> TRANSITION_FIELDS[] = {
    {"next_stage", via<&T::next_stage, json::read_text>},
    {"requested_next_stage", via<&T::requested_next_stage, json::read_text>},
    {"next_agent", via<&T::next_agent, json::read_text>},
    {"requested_next_agent", via<&T::requested_next_agent, json::read_text>},
    {"conditions", via<&T::conditions, json::read_text_list>},
    {"fallback_stage", via<&T::fallback_stage, json::read_text>},
    {"audit_after", via<&T::audit_after, json::read_text>},
};

using S = LifecycleStage;
const Field<S> STAGE_FIELDS[] = {
    {"id", via<&S::id, json::read_text>},
    {"name", via<&S::name, json::read_text>},
    {"workflow", via<&S::workflow, json::read_text>},
    {"phase", via<&S::phase, json::read_text>},
    {"agent", via<&S::agent, json::read_text>},
    {"status", via<&S::status, json::read_text>},
    {"launch", via<&S::launch, json::read_any>},
    {"await", via<&S::await, json::read_any>},
    {"commit_before", via<&S::commit_before, json::read_text>},
    {"commit_after", via<&S::commit_after, json::read_text>},
    {"changed_files", via<&S::changed_files, json::read_text_list>},
    {"new_commits", via<&S::new_commits, json::read_text_list>},
    {"transition", via<&S::transition, json::read_opt_record<T, lifecycle_transition_from_node>>},
    {"dou_index", via<&S::dou_index, de_nonnegative_int>},
    {"execution_state", via<&S::execution_state, read_opt_strict<ExecutionState>>},
    {"proof_state", via<&S::proof_state, read_opt_strict<ProofState>>},
    {"delivery_state", via<&S::delivery_state, read_opt_strict<DeliveryState>>},
};

using B = LifecycleBaton;
const Field<B> BATON_FIELDS[] = {
    {"from_stage", via<&B::from_stage, json::read_text>},
    {"from_phase", via<&B::from_phase, json::read_text>},
    {"next_stage", via<&B::next_stage, json::read_text>},
    {"next_agent", via<&B::next_agent, json::read_text>},
    {"reason", via<&B::reason, json::read_text>},
    {"previous_reports", via<&B::previous_reports, json::read_text_list>},
    {"dou_index", via<&B::dou_index, de_nonnegative_int>},
    {"audit_after", via<&B::audit_after, json::read_text>},
    {"fallback_stage", via<&B::fallback_stage, json::read_text>},
};

using A = LifecycleOperatorAction;
const Field<A> ACTION_FIELDS[] = {
    {"action", via<&A::action, json::read_text>},
    {"at", via<&A::at, json::read_text>},
    {"details", via<&A::details, json::read_any>},
};

using D = LifecycleDouIndex;
const Field<D> DOU_FIELDS[] = {
    {"value", via<&D::value, de_nonnegative_int>},
    {"stage", via<&D::stage, json::read_text>},
    {"report", via<&D::report, json::read_text>},
};

using L = LifecycleRun;
const Field<L> RUN_FIELDS[] = {
    {"schema", via<&L::schema, json::read_opt_text>},
    {"run_id", via<&L::run_id, json::read_text>},
    {"workflow", via<&L::workflow, json::read_text>},
    {"agent", via<&L::agent, json::read_text>},
    {"root", via<&L::root, json::read_text>},
    {"status", via<&L::status, json::read_text>},
    {"pid", via<&L::pid, json::read_opt_i64>},
    {"owner_pid", via<&L::owner_pid, json::read_opt_i64>},
    {"launcher_pid", via<&L::launcher_pid, json::read_opt_i64>},
    {"updated_at", via<&L::updated_at, json::read_text>},
    {"await_stages", via<&L::await_stages, json::read_bool>},
    {"parent_run_id", via<&L::parent_run_id, json::read_opt_text>},
    {"operator_actions",
     via<&L::operator_actions, json::read_record_list<A, lifecycle_operator_action_from_node>>},
    {"spec", via<&L::spec_document, json::read_any>},
    {"supervisor", via<&L::supervisor, json::read_text>},
    {"human_controls", via<&L::human_controls, json::read_text_list>},
    {"state_path", via<&L::state_path, json::read_text>},
    {"report_path", via<&L::report_path, json::read_text>},
    {"transcript_path", via<&L::transcript_path, json::read_text>},
    {"context_atlas", via<&L::context_atlas, json::read_any>},
    {"manifest", via<&L::manifest, json::read_any>},
    {"baton", via<&L::baton, json::read_nested<B, lifecycle_baton_from_node>>},
    {"stages", via<&L::stages, json::read_record_list<S, lifecycle_stage_from_node>>},
    {"next_stage", via<&L::next_stage, json::read_text>},
    {"error", via<&L::error, json::read_text>},
    {"dou_index", via<&L::dou_index, de_optional_lifecycle_dou_index>},
    {"accepted_dou", via<&L::accepted_dou, de_nonnegative_int>},
    {"accepted_dou_findings", via<&L::accepted_dou_findings, read_any_list>},
    {"execution_state", via<&L::execution_state, read_opt_strict<ExecutionState>>},
    {"proof_state", via<&L::proof_state, read_opt_strict<ProofState>>},
    {"delivery_state", via<&L::delivery_state, read_opt_strict<DeliveryState>>},
};
static_assert(std::size(RUN_FIELDS) == 31);

}  // namespace

// The records below are only ever read from file text, so an over-long
// array is reported as trailing input.
json::ReadResult<LifecycleTransition> lifecycle_transition_from_node(const json::Node& v) {
    return json::read_record<T>(v, "LifecycleTransition", TRANSITION_FIELDS, json::SourceForm::Text);
}

json::ReadResult<LifecycleStage> lifecycle_stage_from_node(const json::Node& v) {
    return json::read_record<S>(v, "LifecycleStage", STAGE_FIELDS, json::SourceForm::Text);
}

json::ReadResult<LifecycleBaton> lifecycle_baton_from_node(const json::Node& v) {
    return json::read_record<B>(v, "LifecycleBaton", BATON_FIELDS, json::SourceForm::Text);
}

json::ReadResult<LifecycleOperatorAction> lifecycle_operator_action_from_node(const json::Node& v) {
    return json::read_record<A>(v, "LifecycleOperatorAction", ACTION_FIELDS, json::SourceForm::Text);
}

json::VoidResult de_optional_lifecycle_dou_index(const json::Node& v, std::optional<LifecycleDouIndex>& out) {
    if (!v.is_object()) {
        out.reset();
        return json::done();
    }
    auto r = json::read_record<D>(v, "LifecycleDouIndex", DOU_FIELDS, json::SourceForm::Text);
    if (!r) return json::fail_read(std::move(r).error());
    out = std::move(*r);
    return json::done();
}

json::ReadResult<LifecycleRun> lifecycle_run_from_node(const json::Node& v) {
    return json::read_record<L>(v, "LifecycleRun", RUN_FIELDS, json::SourceForm::Text);
}

json::ReadResult<LifecycleRun> lifecycle_run_from_text(std::string_view text) {
    auto doc = json::parse_document(text);
    if (!doc) return json::fail_read(std::move(doc).error());
    return lifecycle_run_from_node(*doc);
}

}  // namespace hy::control::model
