// Focus, movement, dumps, colours, names and closing of existing panes.
#include "contract/action_conversion_parts.hpp"
#include "contract/server_msg_conversion.hpp"

namespace korrin::contract {

namespace {

// MoveFocus and MoveFocusOrTab carry one required direction.
template <class D, class W>
Result<D> direction_from_wire(const W& msg) {
    KORRIN_WIRE_TRY(direction, proto_i32_to_direction(msg.direction()));
    return D{direction};
}

// FocusTerminalPaneWithId and FocusPluginPaneWithId share their fields.
template <class D, class W>
void focus_to_wire(const D& a, W& out) {
    out.set_pane_id(a.pane_id);
    out.set_should_float_if_hidden(a.should_float_if_hidden);
    out.set_should_be_in_place_if_hidden(a.should_be_in_place_if_hidden);
}
template <class D, class W>
D focus_from_wire(const W& msg) {
    return D{msg.pane_id(), msg.should_float_if_hidden(), msg.should_be_in_place_if_hidden()};
}

// RenameTerminalPane and RenamePluginPane: a numbered pane and a byte name.
template <class D, class W>
void rename_to_wire(const D& a, W& out) {
    out.set_pane_id(a.pane_id);
    bytes_to_wire(a.name, *out.mutable_name());
}
template <class D, class W>
Result<D> rename_from_wire(const W& msg) {
    KORRIN_WIRE_TRY(name, bytes_from_wire(msg.name()));
    return D{msg.pane_id(), std::move(name)};
}

}  // namespace

void to_wire(const act::MoveFocus& a, wire::MoveFocusAction& out) {
    out.set_direction(enum_to_proto_i32(a.direction));
}

Result<act::MoveFocus> from_wire(wire::MoveFocusAction& msg) {
    return direction_from_wire<act::MoveFocus>(msg);
}

void to_wire(const act::MoveFocusOrTab& a, wire::MoveFocusOrTabAction& out) {
    out.set_direction(enum_to_proto_i32(a.direction));
}

Result<act::MoveFocusOrTab> from_wire(wire::MoveFocusOrTabAction& msg) {
    return direction_from_wire<act::MoveFocusOrTab>(msg);
}

void to_wire(const act::MovePane& a, wire::MovePaneAction& out) {
    set_direction(a.direction, out);
}

Result<act::MovePane> from_wire(wire::MovePaneAction& msg) {
    KORRIN_WIRE_TRY(direction, optional_direction(msg.has_direction(), msg.direction()));
    return act::MovePane{direction};
}

void to_wire(const act::MovePaneByPaneId& a, wire::MovePaneByPaneIdAction& out) {
    *out.mutable_pane_id() = pane_id_to_proto(a.pane_id);
    set_direction(a.direction, out);
}

Result<act::MovePaneByPaneId> from_wire(wire::MovePaneByPaneIdAction& msg) {
    KORRIN_WIRE_TRY(direction, optional_direction(msg.has_direction(), msg.direction()));
    KORRIN_WIRE_TRY(pane, required_pane_id(msg));
    return act::MovePaneByPaneId{pane, direction};
}

// The wire tells "to standard output" apart with a flag of its own, so an
// empty file path that was asked for survives the trip.
void to_wire(const act::DumpScreen& a, wire::DumpScreenAction& out) {
    out.set_file_path(a.file_path.value_or(""));
    out.set_dump_to_stdout(!a.file_path.has_value());
    out.set_include_scrollback(a.include_scrollback);
    if (a.pane_id) *out.mutable_pane_id() = pane_id_to_proto(*a.pane_id);
    out.set_ansi(a.ansi);
    if (a.expected_tab_id) out.set_expected_tab_id(*a.expected_tab_id);
    if (a.expected_tab_name) out.set_expected_tab_name(*a.expected_tab_name);
    if (a.expected_session_incarnation) out.set_expected_session_incarnation(*a.expected_session_incarnation);
    if (a.expected_tab_instance_id) out.set_expected_tab_instance_id(*a.expected_tab_instance_id);
}

Result<act::DumpScreen> from_wire(wire::DumpScreenAction& msg) {
    act::DumpScreen out;
    if (!msg.dump_to_stdout()) out.file_path = std::move(*msg.mutable_file_path());
    out.include_scrollback = msg.include_scrollback();
    out.pane_id = lenient_pane_id(msg.has_pane_id(), msg.pane_id());
    out.ansi = msg.ansi();
    if (msg.has_expected_tab_id()) out.expected_tab_id = msg.expected_tab_id();
    out.expected_tab_name = KORRIN_TAKE_OPTIONAL(msg, expected_tab_name);
    out.expected_session_incarnation =
        KORRIN_TAKE_OPTIONAL(msg, expected_session_incarnation);
    out.expected_tab_instance_id =
        KORRIN_TAKE_OPTIONAL(msg, expected_tab_instance_id);
    return out;
}

void to_wire(const act::EditScrollback& a, wire::EditScrollbackAction& out) {
    out.set_ansi(a.ansi);
}

Result<act::EditScrollback> from_wire(wire::EditScrollbackAction& msg) {
    return act::EditScrollback{msg.ansi()};
}

void to_wire(const act::EditScrollbackByPaneId& a, wire::EditScrollbackByPaneIdAction& out) {
    *out.mutable_pane_id() = pane_id_to_proto(a.pane_id);
    out.set_ansi(a.ansi);
}

Result<act::EditScrollbackByPaneId> from_wire(wire::EditScrollbackByPaneIdAction& msg) {
    KORRIN_WIRE_TRY(pane, required_pane_id(msg));
    return act::EditScrollbackByPaneId{pane, msg.ansi()};
}

void to_wire(const act::SetPaneBorderless& a, wire::SetPaneBorderlessAction& out) {
    *out.mutable_pane_id() = pane_id_to_proto(a.pane_id);
    out.set_borderless(a.borderless);
}

Result<act::SetPaneBorderless> from_wire(wire::SetPaneBorderlessAction& msg) {
    KORRIN_WIRE_TRY(pane, required_pane_id(msg));
    return act::SetPaneBorderless{pane, msg.borderless()};
}

void to_wire(const act::SetPaneColor& a, wire::SetPaneColorAction& out) {
    *out.mutable_pane_id() = pane_id_to_proto(a.pane_id);
    if (a.fg) out.set_fg(*a.fg);
    if (a.bg) out.set_bg(*a.bg);
}

Result<act::SetPaneColor> from_wire(wire::SetPaneColorAction& msg) {
    KORRIN_WIRE_TRY(pane, required_pane_id(msg));
    return act::SetPaneColor{pane, KORRIN_TAKE_OPTIONAL(msg, fg),
                             KORRIN_TAKE_OPTIONAL(msg, bg)};
}

void to_wire(const act::RenamePaneByPaneId& a, wire::RenamePaneByPaneIdAction& out) {
    if (a.pane_id) *out.mutable_pane_id() = pane_id_to_proto(*a.pane_id);
    out.set_name(std::string(a.name.begin(), a.name.end()));
}

Result<act::RenamePaneByPaneId> from_wire(wire::RenamePaneByPaneIdAction& msg) {
    KORRIN_WIRE_TRY(pane, optional_pane_id(msg.has_pane_id(), msg.pane_id()));
    const auto& name = msg.name();
    return act::RenamePaneByPaneId{pane, Bytes(name.begin(), name.end())};
}

void to_wire(const act::StackPanes& a, wire::StackPanesAction& out) {
    for (const auto& pane : a.pane_ids) *out.add_pane_ids() = pane_id_to_proto(pane);
}

Result<act::StackPanes> from_wire(wire::StackPanesAction& msg) {
    act::StackPanes out;
    out.pane_ids.reserve(std::size_t(msg.pane_ids_size()));
    for (const auto& id : msg.pane_ids()) {
        KORRIN_WIRE_TRY(pane, pane_id_from_proto(id));
        out.pane_ids.push_back(pane);
    }
    return out;
}

void to_wire(const act::CloseTerminalPane& a, wire::CloseTerminalPaneAction& out) {
    out.set_pane_id(a.pane_id);
}

Result<act::CloseTerminalPane> from_wire(wire::CloseTerminalPaneAction& msg) {
    return act::CloseTerminalPane{msg.pane_id()};
}

void to_wire(const act::ClosePluginPane& a, wire::ClosePluginPaneAction& out) {
    out.set_pane_id(a.pane_id);
}

Result<act::ClosePluginPane> from_wire(wire::ClosePluginPaneAction& msg) {
    return act::ClosePluginPane{msg.pane_id()};
}

void to_wire(const act::FocusTerminalPaneWithId& a, wire::FocusTerminalPaneWithIdAction& out) {
    focus_to_wire(a, out);
}

Result<act::FocusTerminalPaneWithId> from_wire(wire::FocusTerminalPaneWithIdAction& msg) {
    return focus_from_wire<act::FocusTerminalPaneWithId>(msg);
}

void to_wire(const act::FocusPluginPaneWithId& a, wire::FocusPluginPaneWithIdAction& out) {
    focus_to_wire(a, out);
}

Result<act::FocusPluginPaneWithId> from_wire(wire::FocusPluginPaneWithIdAction& msg) {
    return focus_from_wire<act::FocusPluginPaneWithId>(msg);
}

void to_wire(const act::RenameTerminalPane& a, wire::RenameTerminalPaneAction& out) {
    rename_to_wire(a, out);
}

Result<act::RenameTerminalPane> from_wire(wire::RenameTerminalPaneAction& msg) {
    return rename_from_wire<act::RenameTerminalPane>(msg);
}

void to_wire(const act::RenamePluginPane& a, wire::RenamePluginPaneAction& out) {
    rename_to_wire(a, out);
}

Result<act::RenamePluginPane> from_wire(wire::RenamePluginPaneAction& msg) {
    return rename_from_wire<act::RenamePluginPane>(msg);
}

}  // namespace korrin::contract
