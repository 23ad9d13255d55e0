#include "reader/routing.hpp"

#include "json/parse.hpp"
#include "json/record.hpp"

namespace hy::control::reader {
namespace {

using json::Field;
using json::via;

using W = RunRoutingWire;
const Field<W> WIRE_FIELDS[] = {
    {"run_id", via<&W::run_id, json::read_text>},
    {"agent", via<&W::agent, json::read_text>},
    {"root", via<&W::root, json::read_text>},
    {"provider_session_id", via<&W::provider_session_id, json::read_text>},
    {"workspace_id", via<&W::workspace_id, json::read_text>},
    {"workspace_instance_id", via<&W::workspace_instance_id, json::read_text>},
    {"workspace_display_label", via<&W::workspace_display_label, json::read_text>},
    {"halcyra_session_id", via<&W::halcyra_session_id, json::read_text>},
    {"workspace_session_id", via<&W::workspace_session_id, json::read_text>},
    {"worker_host_session", via<&W::worker_host_session, json::read_text>},
    {"worker_host_display", via<&W::worker_host_display, json::read_text>},
};

using L = MarblesLoop;
const Field<L> LOOP_FIELDS[] = {
    {"report", via<&L::report, json::read_text>},
    {"transcript", via<&L::transcript, json::read_text>},
    {"reason", via<&L::reason, json::read_text>},
};

json::ReadResult<MarblesLoop> loop_from_node(const json::Node& v) {
    return json::read_record<L>(v, "MarblesLoop", LOOP_FIELDS, json::SourceForm::Text);
}

using M = MarblesState;
const Field<M> STATE_FIELDS[] = {
    {"run_id", via<&M::run_id, json::read_text>},
    {"agent", via<&M::agent, json::read_text>},
    {"mode", via<&M::mode, json::read_text>},
    {"root", via<&M::root, json::read_text>},
    {"status", via<&M::status, json::read_text>},
    {"updated_at", via<&M::updated_at, json::read_text>},
    {"started_at", via<&M::started_at, json::read_text>},
    {"failure_hint", via<&M::failure_hint, json::read_text>},
    {"current_loop", via<&M::current_loop, json::read_opt_i64>},
    {"total_loops", via<&M::total_loops, json::read_opt_i64>},
    {"loops", via<&M::loops, json::read_record_list<L, loop_from_node>>},
};

}  // namespace

json::ReadResult<RunRoutingWire> run_routing_wire_from_text(std::string_view text) {
    auto doc = json::parse_document(text);
    if (!doc) return json::fail_read(std::move(doc).error());
    return json::read_record<W>(*doc, "RunRoutingWire", WIRE_FIELDS, json::SourceForm::Text);
}

json::ReadResult<MarblesState> marbles_state_from_text(std::string_view text) {
    auto doc = json::parse_document(text);
    if (!doc) return json::fail_read(std::move(doc).error());
    return json::read_record<M>(*doc, "MarblesState", STATE_FIELDS, json::SourceForm::Text);
}

RunRouting routing_from_wire(const RunRoutingWire& w) {
    return RunRouting{w.agent,
                      w.root,
                      w.provider_session_id,
                      w.workspace_id,
                      w.workspace_instance_id,
                      w.workspace_display_label,
                      !w.halcyra_session_id.empty() ? w.halcyra_session_id : w.workspace_session_id,
                      w.worker_host_session,
                      w.worker_host_display};
}

}  // namespace hy::control::reader
