// Plugins: launching, focusing, reloading, and pipes to them.
#include "contract/action_conversion_parts.hpp"
#include "contract/placement_conversion.hpp"
#include "contract/plugin_conversion.hpp"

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

namespace {

template <class W>
Result<RunPluginOrAlias> required_plugin(const W& msg) {
    if (!msg.has_plugin()) return Err(Error::msg(member_name(*W::descriptor()) + " missing plugin"));
    return run_plugin_or_alias_from_proto(msg.plugin());
}

}  // namespace

void to_wire(const act::LaunchOrFocusPlugin& a, wire::LaunchOrFocusPluginAction& out) {
    *out.mutable_plugin() = run_plugin_or_alias_to_proto(a.plugin);
    out.set_should_float(a.should_float);
    out.set_move_to_focused_tab(a.move_to_focused_tab);
    out.set_should_open_in_place(a.should_open_in_place);
    out.set_close_replaced_pane(a.close_replaced_pane);
    out.set_skip_cache(a.skip_cache);
    set_tab_id(a.tab_id, out);
}

Result<act::LaunchOrFocusPlugin> from_wire(wire::LaunchOrFocusPluginAction& msg) {
    KORRIN_WIRE_TRY(plugin, required_plugin(msg));
    act::LaunchOrFocusPlugin out;
    out.plugin = std::move(plugin);
    out.should_float = msg.should_float();
    out.move_to_focused_tab = msg.move_to_focused_tab();
    out.should_open_in_place = msg.should_open_in_place();
    out.close_replaced_pane = msg.close_replaced_pane();
    out.skip_cache = msg.skip_cache();
    out.tab_id = tab_id_of(msg);
    return out;
}

void to_wire(const act::LaunchPlugin& a, wire::LaunchPluginAction& out) {
    *out.mutable_plugin() = run_plugin_or_alias_to_proto(a.plugin);
    out.set_should_float(a.should_float);
    out.set_should_open_in_place(a.should_open_in_place);
    out.set_close_replaced_pane(a.close_replaced_pane);
    out.set_skip_cache(a.skip_cache);
    set_cwd(a.cwd, out);
    set_tab_id(a.tab_id, out);
}

Result<act::LaunchPlugin> from_wire(wire::LaunchPluginAction& msg) {
    KORRIN_WIRE_TRY(plugin, required_plugin(msg));
    act::LaunchPlugin out;
    out.plugin = std::move(plugin);
    out.should_float = msg.should_float();
    out.should_open_in_place = msg.should_open_in_place();
    out.close_replaced_pane = msg.close_replaced_pane();
    out.skip_cache = msg.skip_cache();
    out.cwd = cwd_of(msg);
    out.tab_id = tab_id_of(msg);
    return out;
}

void to_wire(const act::NewTiledPluginPane& a, wire::NewTiledPluginPaneAction& out) {
    *out.mutable_plugin() = run_plugin_or_alias_to_proto(a.plugin);
    if (a.pane_name) out.set_pane_name(*a.pane_name);
    out.set_skip_cache(a.skip_cache);
    set_cwd(a.cwd, out);
    set_tab_id(a.tab_id, out);
}

Result<act::NewTiledPluginPane> from_wire(wire::NewTiledPluginPaneAction& msg) {
    KORRIN_WIRE_TRY(plugin, required_plugin(msg));
    act::NewTiledPluginPane out;
    out.plugin = std::move(plugin);
    out.pane_name = KORRIN_TAKE_OPTIONAL(msg, pane_name);
    out.skip_cache = msg.skip_cache();
    out.cwd = cwd_of(msg);
    out.tab_id = tab_id_of(msg);
    return out;
}

void to_wire(const act::NewFloatingPluginPane& a, wire::NewFloatingPluginPaneAction& out) {
    *out.mutable_plugin() = run_plugin_or_alias_to_proto(a.plugin);
    if (a.pane_name) out.set_pane_name(*a.pane_name);
    out.set_skip_cache(a.skip_cache);
    set_cwd(a.cwd, out);
    if (a.coordinates) *out.mutable_coordinates() = floating_coordinates_to_proto(*a.coordinates);
    set_tab_id(a.tab_id, out);
}

Result<act::NewFloatingPluginPane> from_wire(wire::NewFloatingPluginPaneAction& msg) {
    KORRIN_WIRE_TRY(plugin, required_plugin(msg));
    act::NewFloatingPluginPane out;
    out.plugin = std::move(plugin);
    if (msg.has_coordinates()) {
        KORRIN_WIRE_TRY(coordinates, floating_coordinates_from_proto(msg.coordinates()));
        out.coordinates = std::move(coordinates);
    }
    out.pane_name = KORRIN_TAKE_OPTIONAL(msg, pane_name);
    out.skip_cache = msg.skip_cache();
    out.cwd = cwd_of(msg);
    out.tab_id = tab_id_of(msg);
    return out;
}

void to_wire(const act::NewInPlacePluginPane& a, wire::NewInPlacePluginPaneAction& out) {
    *out.mutable_plugin() = run_plugin_or_alias_to_proto(a.plugin);
    if (a.pane_name) out.set_pane_name(*a.pane_name);
    out.set_skip_cache(a.skip_cache);
    out.set_close_replaced_pane(a.close_replaced_pane);
    set_tab_id(a.tab_id, out);
}

Result<act::NewInPlacePluginPane> from_wire(wire::NewInPlacePluginPaneAction& msg) {
    KORRIN_WIRE_TRY(plugin, required_plugin(msg));
    act::NewInPlacePluginPane out;
    out.plugin = std::move(plugin);
    out.pane_name = KORRIN_TAKE_OPTIONAL(msg, pane_name);
    out.skip_cache = msg.skip_cache();
    out.close_replaced_pane = msg.close_replaced_pane();
    out.tab_id = tab_id_of(msg);
    return out;
}

void to_wire(const act::StartOrReloadPlugin& a, wire::StartOrReloadPluginAction& out) {
    *out.mutable_plugin() = run_plugin_or_alias_to_proto(a.plugin);
}

Result<act::StartOrReloadPlugin> from_wire(wire::StartOrReloadPluginAction& msg) {
    KORRIN_WIRE_TRY(plugin, required_plugin(msg));
    return act::StartOrReloadPlugin{std::move(plugin)};
}

}  // namespace korrin::contract
