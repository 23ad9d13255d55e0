#include "model/event.hpp"

#include <array>

#include "json/parse.hpp"
#include "json/record.hpp"

namespace hy::control::model {
namespace {

using json::Field;
using json::via;

const Field<Event> FIELDS[] = {
    {"ts", via<&Event::ts, json::read_text>, true},
    {"run_id", via<&Event::run_id, json::read_text>, true},
    {"kind", via<&Event::kind, json::read_text>, true},
    {"message", via<&Event::message, json::read_text>, true},
    {"payload", via<&Event::payload, json::read_object>},
    {"cursor", via<&Event::cursor, json::read_u64>},
};

// Ended states for the settlement board; its own list, not the final states.
constexpr std::array<std::string_view, 18> ENDED_STATES = {
    "gc",        "ghost",           "closed",          "failed",          "stopped",
    "blocked",   "stalled",         "completed",       "converged",       "timed_out",
    "process_dead", "report_missing", "report_invalid", "contract_failed", "quota_exhausted",
    "report_validated", "recovery_required", "killed_by_operator"};

bool is_ended_state(std::string_view s) {
    for (auto e : ENDED_STATES) {
        if (e == s) return true;
    }
    return false;
}

}  // namespace

json::ReadResult<Event> event_from_text(std::string_view line) {
    auto doc = json::parse_document(line);
    if (!doc) return json::fail_read(std::move(doc).error());
    return json::read_record<Event>(*doc, "Event", FIELDS, json::SourceForm::Text);
}

void write_json(json::Writer& w, const Event& e) {
    w.begin_object();
    w.member("ts", e.ts);
    w.member("run_id", e.run_id);
    w.member("kind", e.kind);
    w.member("message", e.message);
    w.key("payload");
    if (e.payload.is_object()) {
        w.generic(e.payload);
    } else {
        w.generic(nlohmann::json::object());
    }
    w.member_u64("cursor", e.cursor);
    w.end_object();
}

void write_events_member(json::Writer& w, std::span<const Event> events) {
    w.key("events");
    w.begin_array();
    for (const auto& e : events) write_json(w, e);
    w.end_array();
}

SettlementBoard SettlementBoard::from_snapshots(std::span<const RunStatus> snapshots) {
    SettlementBoard b;
    for (const auto& r : snapshots) {
        if (!r.settlement_verdict) {
            if (is_ended_state(r.state) || r.liveness == "terminal" || r.exit_code) {
                ++b.n;
            } else {
                ++b.unclassified;
            }
            continue;
        }
        switch (*r.settlement_verdict) {
            case SettlementVerdict::Finalized: ++b.f; break;
            case SettlementVerdict::Failed: ++b.x; break;
            case SettlementVerdict::NeedsAttention: ++b.n; break;
            case SettlementVerdict::Invalid:
                ++b.x;
                ++b.invalid;
                break;
        }
    }
    b.total_settled = b.f + b.x + b.n;
    return b;
}

void write_settlement_counts_member(json::Writer& w, const SettlementBoard& b) {
    w.key("settlement_counts");
    w.begin_object();
    w.member("scope", SETTLEMENT_SCOPE);
    w.member_u64("active", b.active);
    w.member_u64("f", b.f);
    w.member_u64("x", b.x);
    w.member_u64("n", b.n);
    w.member_u64("invalid", b.invalid);
    w.member_u64("unclassified", b.unclassified);
    w.member_u64("total_settled", b.total_settled);
    w.end_object();
}

}  // namespace hy::control::model
