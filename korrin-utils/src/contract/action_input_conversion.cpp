// Typing, pasting, text input and mode switches.
#include "contract/action_conversion_parts.hpp"
#include "contract/server_msg_conversion.hpp"

namespace korrin::contract {

void to_wire(const act::Write& a, wire::WriteAction& out) {
    // A key the wire cannot carry is left out; the bytes still go.
    if (a.key_with_modifier) {
        if (auto key = key_to_proto(*a.key_with_modifier)) *out.mutable_key_with_modifier() = std::move(*key);
    }
    bytes_to_wire(a.bytes, *out.mutable_bytes());
    out.set_is_kitty_keyboard_protocol(a.is_kitty_keyboard_protocol);
}

Result<act::Write> from_wire(wire::WriteAction& msg) {
    act::Write out;
    if (msg.has_key_with_modifier()) {
        KORRIN_WIRE_TRY(key, key_from_proto(msg.key_with_modifier()));
        out.key_with_modifier = std::move(key);
    }
    KORRIN_WIRE_TRY(bytes, bytes_from_wire(msg.bytes()));
    out.bytes = std::move(bytes);
    out.is_kitty_keyboard_protocol = msg.is_kitty_keyboard_protocol();
    return out;
}

void to_wire(const act::WriteChars& a, wire::WriteCharsAction& out) {
    out.set_chars(a.chars);
}

Result<act::WriteChars> from_wire(wire::WriteCharsAction& msg) {
    return act::WriteChars{std::move(*msg.mutable_chars())};
}

void to_wire(const act::WriteToPaneId& a, wire::WriteToPaneIdAction& out) {
    bytes_to_wire(a.bytes, *out.mutable_bytes());
    *out.mutable_pane_id() = pane_id_to_proto(a.pane_id);
}

Result<act::WriteToPaneId> from_wire(wire::WriteToPaneIdAction& msg) {
    KORRIN_WIRE_TRY(bytes, bytes_from_wire(msg.bytes()));
    KORRIN_WIRE_TRY(pane, required_pane_id(msg));
    return act::WriteToPaneId{std::move(bytes), pane};
}

void to_wire(const act::WriteCharsToPaneId& a, wire::WriteCharsToPaneIdAction& out) {
    out.set_chars(a.chars);
    *out.mutable_pane_id() = pane_id_to_proto(a.pane_id);
}

Result<act::WriteCharsToPaneId> from_wire(wire::WriteCharsToPaneIdAction& msg) {
    KORRIN_WIRE_TRY(pane, required_pane_id(msg));
    return act::WriteCharsToPaneId{std::move(*msg.mutable_chars()), pane};
}

void to_wire(const act::Paste& a, wire::PasteAction& out) {
    out.set_chars(a.chars);
    if (a.pane_id) *out.mutable_pane_id() = pane_id_to_proto(*a.pane_id);
}

Result<act::Paste> from_wire(wire::PasteAction& msg) {
    KORRIN_WIRE_TRY(pane, optional_pane_id(msg.has_pane_id(), msg.pane_id()));
    return act::Paste{std::move(*msg.mutable_chars()), pane};
}

namespace {

// The three text-input kinds carry one byte list named `input`.
template <class D, class W>
void input_to_wire(const D& a, W& out) {
    bytes_to_wire(a.input, *out.mutable_input());
}

template <class D, class W>
Result<D> input_from_wire(const W& msg) {
    KORRIN_WIRE_TRY(input, bytes_from_wire(msg.input()));
    return D{std::move(input)};
}

}  // namespace

void to_wire(const act::PaneNameInput& a, wire::PaneNameInputAction& out) {
    input_to_wire(a, out);
}

Result<act::PaneNameInput> from_wire(wire::PaneNameInputAction& msg) {
    return input_from_wire<act::PaneNameInput>(msg);
}

void to_wire(const act::TabNameInput& a, wire::TabNameInputAction& out) {
    input_to_wire(a, out);
}

Result<act::TabNameInput> from_wire(wire::TabNameInputAction& msg) {
    return input_from_wire<act::TabNameInput>(msg);
}

void to_wire(const act::SearchInput& a, wire::SearchInputAction& out) {
    input_to_wire(a, out);
}

Result<act::SearchInput> from_wire(wire::SearchInputAction& msg) {
    return input_from_wire<act::SearchInput>(msg);
}

void to_wire(const act::SwitchToMode& a, wire::SwitchToModeAction& out) {
    out.set_input_mode(enum_to_proto_i32(a.input_mode));
}

Result<act::SwitchToMode> from_wire(wire::SwitchToModeAction& msg) {
    KORRIN_WIRE_TRY(mode, proto_i32_to_input_mode(msg.input_mode()));
    return act::SwitchToMode{mode};
}

void to_wire(const act::SwitchModeForAllClients& a, wire::SwitchModeForAllClientsAction& out) {
    out.set_input_mode(enum_to_proto_i32(a.input_mode));
}

Result<act::SwitchModeForAllClients> from_wire(wire::SwitchModeForAllClientsAction& msg) {
    KORRIN_WIRE_TRY(mode, proto_i32_to_input_mode(msg.input_mode()));
    return act::SwitchModeForAllClients{mode};
}

}  // namespace korrin::contract
