#pragma once
// A run's trust receipt, the reference to its delivery seal, and the
// completion of its execution, proof and delivery axes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "json/node.hpp"
#include "json/read_error.hpp"
#include "json/writer.hpp"
#include "model/values.hpp"

namespace hy::control::model {

struct TrustReceiptV1 {
    std::string schema;
    std::string receipt_id;
    std::string repo_root;
    std::string run_id;
    std::string commit_sha;
    TrustVerdict trust_verdict = TrustVerdict::Pass;
    SettlementVerdict settlement_verdict = SettlementVerdict::Finalized;
    SettlementTui settlement_tui = SettlementTui::F;
    std::uint64_t settlement_revision = 0;
    std::string claim_digest;
    bool operator==(const TrustReceiptV1&) const = default;
};

struct DeliverySealRef {
    std::string schema;
    std::string seal_id;
    std::string issued_at;
    std::string issuer;
    std::string run_id;
    std::string lifecycle_id;
    std::string cut_id;
    std::string proof_id;
    std::string repo;
    std::string branch;
    std::string final_head;
    std::string report_sha256;
    bool operator==(const DeliverySealRef&) const = default;
};

json::ReadResult<TrustReceiptV1> trust_receipt_from_node(const json::Node& v);
json::ReadResult<TrustReceiptV1> trust_receipt_from_value(const nlohmann::json& v);
json::ReadResult<DeliverySealRef> delivery_seal_from_node(const json::Node& v);
json::ReadResult<DeliverySealRef> delivery_seal_from_value(const nlohmann::json& v);
// The whole text of a seal file; a key repeated in one object fails.
json::ReadResult<DeliverySealRef> delivery_seal_from_text(std::string_view text);

void write_json(json::Writer& w, const TrustReceiptV1& r);
void write_json(json::Writer& w, const DeliverySealRef& s);

struct DeliveryAxes {
    ExecutionState execution_state;
    ProofState proof_state;
    DeliveryState delivery_state;
    bool operator==(const DeliveryAxes&) const = default;
};

// A stated axis wins; a missing execution state is derived from `state`.
DeliveryAxes delivery_axes_for_receipt(std::string_view state,
                                       std::optional<ExecutionState> execution_state,
                                       std::optional<ProofState> proof_state,
                                       std::optional<DeliveryState> delivery_state);

ExecutionState execution_state_for(std::string_view state);

}  // namespace hy::control::model
