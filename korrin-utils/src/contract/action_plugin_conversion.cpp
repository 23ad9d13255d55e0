// Plugins: launching, focusing, reloading, and pipes to them.
#include "contract/action_conversion_parts.hpp"

namespace korrin::contract {

namespace {

// The two pipe kinds share every field but the pipe id and the plugin id.
template <class D, class W>
void pipe_to_wire(const D& a, W& out) {
    if (a.name) out.set_name(*a.name);
    if (a.payload) out.set_payload(*a.payload);
    text_map_to_wire(a.args, *out.mutable_args());
    if (a.plugin) out.set_plugin(*a.plugin);
    text_map_to_wire(a.configuration, *out.mutable_configuration());
    out.set_launch_new(a.launch_new);
    out.set_skip_cache(a.skip_cache);
    if (a.floating) out.set_floating(*a.floating);
    if (a.in_place) out.set_in_place(*a.in_place);
    set_cwd(a.cwd, out);
    if (a.pane_title) out.set_pane_title(*a.pane_title);
}

template <class D, class W>
void pipe_from_wire(W& msg, D& out) {
    out.name = KORRIN_TAKE_OPTIONAL(msg, name);
    out.payload = KORRIN_TAKE_OPTIONAL(msg, payload);
    out.args = text_map_from_wire(msg.args());
    out.plugin = KORRIN_TAKE_OPTIONAL(msg, plugin);
    out.configuration = text_map_from_wire(msg.configuration());
    out.launch_new = msg.launch_new();
    out.skip_cache = msg.skip_cache();
    if (msg.has_floating()) out.floating = msg.floating();
    if (msg.has_in_place()) out.in_place = msg.in_place();
    out.cwd = cwd_of(msg);
    out.pane_title = KORRIN_TAKE_OPTIONAL(msg, pane_title);
}

}  // namespace

void to_wire(const act::CliPipe& a, wire::CliPipeAction& out) {
    out.set_pipe_id(a.pipe_id);
    pipe_to_wire(a, out);
}

Result<act::CliPipe> from_wire(wire::CliPipeAction& msg) {
    act::CliPipe out;
    out.pipe_id = std::move(*msg.mutable_pipe_id());
    pipe_from_wire(msg, out);
    return out;
}

void to_wire(const act::KeybindPipe& a, wire::KeybindPipeAction& out) {
    if (a.plugin_id) out.set_plugin_id(*a.plugin_id);
    pipe_to_wire(a, out);
}

Result<act::KeybindPipe> from_wire(wire::KeybindPipeAction& msg) {
    act::KeybindPipe out;
    if (msg.has_plugin_id()) out.plugin_id = msg.plugin_id();
    pipe_from_wire(msg, out);
    return out;
}

}  // namespace korrin::contract
