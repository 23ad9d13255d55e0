#include "model/trust.hpp"

#include <array>
#include <utility>

#include "json/parse.hpp"
#include "json/record.hpp"

namespace hy::control::model {
namespace {

using json::Field;
using json::via;

using Receipt = TrustReceiptV1;
const Field<Receipt> RECEIPT_FIELDS[] = {
    {"schema", via<&Receipt::schema, json::read_text>, true},
    {"receipt_id", via<&Receipt::receipt_id, json::read_text>, true},
    {"repo_root", via<&Receipt::repo_root, json::read_text>, true},
    {"run_id", via<&Receipt::run_id, json::read_text>, true},
    {"commit_sha", via<&Receipt::commit_sha, json::read_text>, true},
    {"trust_verdict", via<&Receipt::trust_verdict, read_strict_into<TrustVerdict>>, true},
    {"settlement_verdict", via<&Receipt::settlement_verdict, read_strict_into<SettlementVerdict>>, true},
    {"settlement_tui", via<&Receipt::settlement_tui, read_strict_into<SettlementTui>>, true},
    {"settlement_revision", via<&Receipt::settlement_revision, json::read_u64>, true},
    {"claim_digest", via<&Receipt::claim_digest, json::read_text>, true},
};

using Seal = DeliverySealRef;
const Field<Seal> SEAL_FIELDS[] = {
    {"schema", via<&Seal::schema, json::read_text>},
    {"seal_id", via<&Seal::seal_id, json::read_text>},
    {"issued_at", via<&Seal::issued_at, json::read_text>},
    {"issuer", via<&Seal::issuer, json::read_text>},
    {"run_id", via<&Seal::run_id, json::read_text>},
    {"lifecycle_id", via<&Seal::lifecycle_id, json::read_text>},
    {"cut_id", via<&Seal::cut_id, json::read_text>},
    {"proof_id", via<&Seal::proof_id, json::read_text>},
    {"repo", via<&Seal::repo, json::read_text>},
    {"branch", via<&Seal::branch, json::read_text>},
    {"final_head", via<&Seal::final_head, json::read_text>},
    {"report_sha256", via<&Seal::report_sha256, json::read_text>},
};

constexpr std::array<std::pair<std::string_view, ExecutionState>, 23> EXECUTION_BY_STATE = {{
    {"created", ExecutionState::Created},
    {"initialized", ExecutionState::Created},
    {"launching", ExecutionState::Launched},
    {"process_spawned", ExecutionState::Launched},
    {"first_output_seen", ExecutionState::Launched},
    {"closed", ExecutionState::Exited},
    {"completed", ExecutionState::Exited},
    {"converged", ExecutionState::Exited},
    {"report_validated", ExecutionState::Exited},
    {"stopped", ExecutionState::Interrupted},
    {"interrupted", ExecutionState::Interrupted},
    {"quota_exhausted", ExecutionState::Interrupted},
    {"killed_by_operator", ExecutionState::Interrupted},
    {"timed_out", ExecutionState::TimedOut},
    {"gc", ExecutionState::Failed},
    {"ghost", ExecutionState::Failed},
    {"failed", ExecutionState::Failed},
    {"blocked", ExecutionState::Failed},
    {"process_dead", ExecutionState::Failed},
    {"report_missing", ExecutionState::Failed},
    {"report_invalid", ExecutionState::Failed},
    {"contract_failed", ExecutionState::Failed},
    {"recovery_required", ExecutionState::Failed},
}};

}  // namespace

json::ReadResult<TrustReceiptV1> trust_receipt_from_node(const json::Node& v) {
    return json::read_record<Receipt>(v, "TrustReceiptV1", RECEIPT_FIELDS);
}

json::ReadResult<TrustReceiptV1> trust_receipt_from_value(const nlohmann::json& v) {
    return trust_receipt_from_node(json::from_generic(v));
}

json::ReadResult<DeliverySealRef> delivery_seal_from_node(const json::Node& v) {
    return json::read_record<Seal>(v, "DeliverySealRef", SEAL_FIELDS);
}

json::ReadResult<DeliverySealRef> delivery_seal_from_value(const nlohmann::json& v) {
    return delivery_seal_from_node(json::from_generic(v));
}

json::ReadResult<DeliverySealRef> delivery_seal_from_text(std::string_view text) {
    auto doc = json::parse_document(text);
    if (!doc) return json::fail_read(std::move(doc).error());
    return json::read_record<Seal>(*doc, "DeliverySealRef", SEAL_FIELDS, json::SourceForm::Text);
}

void write_json(json::Writer& w, const TrustReceiptV1& r) {
    w.begin_object();
    w.member("schema", r.schema);
    w.member("receipt_id", r.receipt_id);
    w.member("repo_root", r.repo_root);
    w.member("run_id", r.run_id);
    w.member("commit_sha", r.commit_sha);
    w.member("trust_verdict", to_text(r.trust_verdict));
    w.member("settlement_verdict", to_text(r.settlement_verdict));
    w.member("settlement_tui", to_text(r.settlement_tui));
    w.member_u64("settlement_revision", r.settlement_revision);
    w.member("claim_digest", r.claim_digest);
    w.end_object();
}

void write_json(json::Writer& w, const DeliverySealRef& s) {
    w.begin_object();
    w.member("schema", s.schema);
    w.member("seal_id", s.seal_id);
    w.member("issued_at", s.issued_at);
    w.member("issuer", s.issuer);
    w.member("run_id", s.run_id);
    w.member("lifecycle_id", s.lifecycle_id);
    w.member("cut_id", s.cut_id);
    w.member("proof_id", s.proof_id);
    w.member("repo", s.repo);
    w.member("branch", s.branch);
    w.member("final_head", s.final_head);
    w.member("report_sha256", s.report_sha256);
    w.end_object();
}

ExecutionState execution_state_for(std::string_view state) {
    for (const auto& [text, exec] : EXECUTION_BY_STATE) {
        if (text == state) return exec;
    }
    return ExecutionState::Running;
}

DeliveryAxes delivery_axes_for_receipt(std::string_view state,
                                       std::optional<ExecutionState> execution_state,
                                       std::optional<ProofState> proof_state,
                                       std::optional<DeliveryState> delivery_state) {
    return DeliveryAxes{execution_state.value_or(execution_state_for(state)),
                        proof_state.value_or(ProofState::Undeclared),
                        delivery_state.value_or(DeliveryState::Unverified)};
}

}  // namespace hy::control::model
