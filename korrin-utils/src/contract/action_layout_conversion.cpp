// New tabs with their layouts, layout overrides and session switches.
#include "contract/action_conversion_parts.hpp"
#include "contract/action_enum_conversion.hpp"
#include "contract/command_or_plugin_conversion.hpp"
#include "contract/layout_conversion.hpp"
#include "contract/plugin_conversion.hpp"
#include "contract/server_msg_conversion.hpp"
#include "contract/swap_layout_conversion.hpp"

namespace korrin::contract {

namespace {

// An empty list on the wire stands for none.
template <class T, class List, class Convert>
Result<std::optional<std::vector<T>>> none_when_empty(const List& list, Convert convert) {
    if (list.empty()) return std::optional<std::vector<T>>{};
    KORRIN_WIRE_TRY(items, convert(list));
    return std::optional<std::vector<T>>{std::move(items)};
}

}  // namespace

void to_wire(const act::NewTab& a, wire::NewTabAction& out) {
    if (a.tiled_layout) *out.mutable_tiled_layout() = tiled_layout_to_proto(*a.tiled_layout);
    floating_layouts_to_proto(a.floating_layouts, *out.mutable_floating_layouts());
    if (a.swap_tiled_layouts) swap_tiled_layouts_to_proto(*a.swap_tiled_layouts, *out.mutable_swap_tiled_layouts());
    if (a.swap_floating_layouts) {
        swap_floating_layouts_to_proto(*a.swap_floating_layouts, *out.mutable_swap_floating_layouts());
    }
    if (a.tab_name) out.set_tab_name(*a.tab_name);
    out.set_should_change_focus_to_new_tab(a.should_change_focus_to_new_tab);
    set_cwd(a.cwd, out);
    if (a.initial_panes) {
        for (const auto& pane : *a.initial_panes) *out.add_initial_panes() = command_or_plugin_to_proto(pane);
    }
    if (a.first_pane_unblock_condition) {
        out.set_first_pane_unblock_condition(enum_to_proto_i32(*a.first_pane_unblock_condition));
    }
    out.set_placement(enum_to_proto_i32(a.placement));
}

Result<act::NewTab> from_wire(wire::NewTabAction& msg) {
    act::NewTab out;
    if (msg.has_tiled_layout()) {
        KORRIN_WIRE_TRY(tiled, tiled_layout_from_proto(msg.tiled_layout()));
        out.tiled_layout = std::move(tiled);
    }
    KORRIN_WIRE_TRY(floating, floating_layouts_from_proto(msg.floating_layouts()));
    out.floating_layouts = std::move(floating);
    KORRIN_WIRE_TRY(swap_tiled, none_when_empty<SwapTiledLayout>(msg.swap_tiled_layouts(),
                                                                 swap_tiled_layouts_from_proto));
    out.swap_tiled_layouts = std::move(swap_tiled);
    KORRIN_WIRE_TRY(swap_floating, none_when_empty<SwapFloatingLayout>(msg.swap_floating_layouts(),
                                                                       swap_floating_layouts_from_proto));
    out.swap_floating_layouts = std::move(swap_floating);
    KORRIN_WIRE_TRY(panes, none_when_empty<CommandOrPlugin>(msg.initial_panes(), command_or_plugins_from_proto));
    out.initial_panes = std::move(panes);
    if (msg.has_first_pane_unblock_condition()) {
        KORRIN_WIRE_TRY(condition, proto_i32_to_unblock_condition(msg.first_pane_unblock_condition()));
        out.first_pane_unblock_condition = condition;
    }
    out.tab_name = KORRIN_TAKE_OPTIONAL(msg, tab_name);
    out.should_change_focus_to_new_tab = msg.should_change_focus_to_new_tab();
    out.cwd = cwd_of(msg);
    // Only 2 names the other placement; anything else appends.
    out.placement = msg.placement() == 2 ? TabPlacement::AfterBase : TabPlacement::Append;
    return out;
}

void to_wire(const act::OverrideLayout& a, wire::OverrideLayoutAction& out) {
    tab_layouts_to_proto(a.tabs, *out.mutable_tabs());
    if (a.template_adoption) out.set_template_adoption(*a.template_adoption);
    out.set_retain_existing_terminal_panes(a.retain_existing_terminal_panes);
    out.set_retain_existing_plugin_panes(a.retain_existing_plugin_panes);
    out.set_apply_only_to_active_tab(a.apply_only_to_active_tab);
}

Result<act::OverrideLayout> from_wire(wire::OverrideLayoutAction& msg) {
    KORRIN_WIRE_TRY(tabs, tab_layouts_from_proto(msg.tabs()));
    act::OverrideLayout out;
    out.tabs = std::move(tabs);
    out.template_adoption = KORRIN_TAKE_OPTIONAL(msg, template_adoption);
    out.retain_existing_terminal_panes = msg.retain_existing_terminal_panes();
    out.retain_existing_plugin_panes = msg.retain_existing_plugin_panes();
    out.apply_only_to_active_tab = msg.apply_only_to_active_tab();
    return out;
}

void to_wire(const act::SwitchSession& a, wire::SwitchSessionAction& out) {
    out.set_name(a.name);
    if (a.tab_position) out.set_tab_position(low_32_bits(*a.tab_position));
    if (a.pane_id) {
        out.mutable_pane_id()->set_pane_id(a.pane_id->first);
        out.mutable_pane_id()->set_is_plugin(a.pane_id->second);
    }
    if (a.layout) *out.mutable_layout() = layout_info_to_proto(*a.layout);
    set_cwd(a.cwd, out);
}

Result<act::SwitchSession> from_wire(wire::SwitchSessionAction& msg) {
    act::SwitchSession out;
    out.name = std::move(*msg.mutable_name());
    if (msg.has_tab_position()) out.tab_position = msg.tab_position();
    if (msg.has_pane_id()) out.pane_id = std::pair{msg.pane_id().pane_id(), msg.pane_id().is_plugin()};
    if (msg.has_layout()) {
        KORRIN_WIRE_TRY(layout, layout_info_from_proto(msg.layout()));
        out.layout = std::move(layout);
    }
    out.cwd = cwd_of(msg);
    return out;
}

}  // namespace korrin::contract
