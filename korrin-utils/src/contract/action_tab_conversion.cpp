// Tabs, listings, panels and the session's name.
#include "contract/action_conversion_parts.hpp"

namespace korrin::contract {

namespace {

// The two guarded tab closes carry the same four fields.
template <class D, class W>
void guarded_close_to_wire(const D& a, W& out) {
    out.set_id(a.id);
    out.set_expected_name(a.expected_name);
    out.set_expected_session_incarnation(a.expected_session_incarnation);
    out.set_expected_tab_instance_id(a.expected_tab_instance_id);
}
template <class D, class W>
D guarded_close_from_wire(W& msg) {
    return D{msg.id(), std::move(*msg.mutable_expected_name()),
             std::move(*msg.mutable_expected_session_incarnation()),
             std::move(*msg.mutable_expected_tab_instance_id())};
}

}  // namespace

void to_wire(const act::GoToTab& a, wire::GoToTabAction& out) {
    out.set_index(a.index);
}

Result<act::GoToTab> from_wire(wire::GoToTabAction& msg) {
    return act::GoToTab{msg.index()};
}

void to_wire(const act::GoToTabName& a, wire::GoToTabNameAction& out) {
    out.set_name(a.name);
    out.set_create(a.create);
}

Result<act::GoToTabName> from_wire(wire::GoToTabNameAction& msg) {
    return act::GoToTabName{std::move(*msg.mutable_name()), msg.create()};
}

void to_wire(const act::MoveTab& a, wire::MoveTabAction& out) {
    out.set_direction(enum_to_proto_i32(a.direction));
}

Result<act::MoveTab> from_wire(wire::MoveTabAction& msg) {
    KORRIN_WIRE_TRY(direction, proto_i32_to_direction(msg.direction()));
    return act::MoveTab{direction};
}

void to_wire(const act::MoveTabByTabId& a, wire::MoveTabByTabIdAction& out) {
    out.set_id(a.id);
    out.set_direction(enum_to_proto_i32(a.direction));
}

Result<act::MoveTabByTabId> from_wire(wire::MoveTabByTabIdAction& msg) {
    KORRIN_WIRE_TRY(direction, proto_i32_to_direction(msg.direction()));
    return act::MoveTabByTabId{msg.id(), direction};
}

void to_wire(const act::RenameTab& a, wire::RenameTabAction& out) {
    out.set_tab_index(a.tab_index);
    bytes_to_wire(a.name, *out.mutable_name());
}

Result<act::RenameTab> from_wire(wire::RenameTabAction& msg) {
    KORRIN_WIRE_TRY(name, bytes_from_wire(msg.name()));
    return act::RenameTab{msg.tab_index(), std::move(name)};
}

void to_wire(const act::RenameTabById& a, wire::RenameTabByIdAction& out) {
    out.set_id(a.id);
    out.set_name(a.name);
}

Result<act::RenameTabById> from_wire(wire::RenameTabByIdAction& msg) {
    return act::RenameTabById{msg.id(), std::move(*msg.mutable_name())};
}

void to_wire(const act::CloseTabByIdIfName& a, wire::CloseTabByIdIfNameAction& out) {
    guarded_close_to_wire(a, out);
}

Result<act::CloseTabByIdIfName> from_wire(wire::CloseTabByIdIfNameAction& msg) {
    return guarded_close_from_wire<act::CloseTabByIdIfName>(msg);
}

void to_wire(const act::CloseTabByIdIfNameIfQuiescent& a, wire::CloseTabByIdIfNameIfQuiescentAction& out) {
    guarded_close_to_wire(a, out);
}

Result<act::CloseTabByIdIfNameIfQuiescent> from_wire(wire::CloseTabByIdIfNameIfQuiescentAction& msg) {
    return guarded_close_from_wire<act::CloseTabByIdIfNameIfQuiescent>(msg);
}

void to_wire(const act::ListPanes& a, wire::ListPanesAction& out) {
    out.set_show_tab(a.show_tab);
    out.set_show_command(a.show_command);
    out.set_show_state(a.show_state);
    out.set_show_geometry(a.show_geometry);
    out.set_show_all(a.show_all);
    out.set_output_json(a.output_json);
}

Result<act::ListPanes> from_wire(wire::ListPanesAction& msg) {
    return act::ListPanes{msg.show_tab(), msg.show_command(), msg.show_state(),
                          msg.show_geometry(), msg.show_all(), msg.output_json()};
}

void to_wire(const act::ListTabs& a, wire::ListTabsAction& out) {
    out.set_show_state(a.show_state);
    out.set_show_dimensions(a.show_dimensions);
    out.set_show_panes(a.show_panes);
    out.set_show_layout(a.show_layout);
    out.set_show_all(a.show_all);
    out.set_output_json(a.output_json);
}

Result<act::ListTabs> from_wire(wire::ListTabsAction& msg) {
    return act::ListTabs{msg.show_state(), msg.show_dimensions(), msg.show_panes(),
                         msg.show_layout(), msg.show_all(), msg.output_json()};
}

void to_wire(const act::CurrentTabInfo& a, wire::CurrentTabInfoAction& out) {
    out.set_output_json(a.output_json);
}

Result<act::CurrentTabInfo> from_wire(wire::CurrentTabInfoAction& msg) {
    return act::CurrentTabInfo{msg.output_json()};
}

void to_wire(const act::PanelsSetScope& a, wire::PanelsSetScopeAction& out) {
    out.set_global(a.scope == PanelScopeKind::Global);
}

Result<act::PanelsSetScope> from_wire(wire::PanelsSetScopeAction& msg) {
    return act::PanelsSetScope{msg.global() ? PanelScopeKind::Global : PanelScopeKind::Project};
}

void to_wire(const act::RenameSession& a, wire::RenameSessionAction& out) {
    out.set_name(a.name);
}

Result<act::RenameSession> from_wire(wire::RenameSessionAction& msg) {
    return act::RenameSession{std::move(*msg.mutable_name())};
}

}  // namespace korrin::contract
