// Searching, scrolling at a point, mouse events and resizing.
#include "contract/action_conversion_parts.hpp"
#include "contract/action_enum_conversion.hpp"
#include "contract/enum_conversion.hpp"
#include "contract/mouse_conversion.hpp"
#include "contract/placement_conversion.hpp"
#include "contract/server_msg_conversion.hpp"

namespace korrin::contract {

namespace {

template <class D, class W>
Result<D> scroll_at_from_wire(const W& msg) {
    if (!msg.has_position()) {
        return Err(Error::msg(member_name(*W::descriptor()) + " missing position"));
    }
    return D{position_from_proto(msg.position())};
}

// A resize and its optional direction, as both resize kinds carry them.
template <class W>
void resize_to_wire(Resize resize, const std::optional<Direction>& direction, W& out) {
    out.set_resize(enum_to_proto_i32(resize));
    set_direction(direction, out);
}

}  // namespace

void to_wire(const act::Search& a, wire::SearchAction& out) {
    out.set_direction(enum_to_proto_i32(a.direction));
}

Result<act::Search> from_wire(wire::SearchAction& msg) {
    KORRIN_WIRE_TRY(direction, proto_i32_to_search_direction(msg.direction()));
    return act::Search{direction};
}

void to_wire(const act::SearchToggleOption& a, wire::SearchToggleOptionAction& out) {
    out.set_option(enum_to_proto_i32(a.option));
}

Result<act::SearchToggleOption> from_wire(wire::SearchToggleOptionAction& msg) {
    KORRIN_WIRE_TRY(option, proto_i32_to_search_option(msg.option()));
    return act::SearchToggleOption{option};
}

void to_wire(const act::MouseEvent& a, wire::MouseEventAction& out) {
    *out.mutable_event() = mouse_event_to_proto(a.event);
}

Result<act::MouseEvent> from_wire(wire::MouseEventAction& msg) {
    if (!msg.has_event()) return Err(Error::msg("MouseEvent missing event"));
    KORRIN_WIRE_TRY(event, mouse_event_from_proto(msg.event()));
    return act::MouseEvent{event};
}

void to_wire(const act::ScrollUpAt& a, wire::ScrollUpAtAction& out) {
    *out.mutable_position() = position_to_proto(a.position);
}

Result<act::ScrollUpAt> from_wire(wire::ScrollUpAtAction& msg) {
    return scroll_at_from_wire<act::ScrollUpAt>(msg);
}

void to_wire(const act::ScrollDownAt& a, wire::ScrollDownAtAction& out) {
    *out.mutable_position() = position_to_proto(a.position);
}

Result<act::ScrollDownAt> from_wire(wire::ScrollDownAtAction& msg) {
    return scroll_at_from_wire<act::ScrollDownAt>(msg);
}

void to_wire(const act::Resize& a, wire::ResizeAction& out) {
    resize_to_wire(a.resize, a.direction, out);
}

Result<act::Resize> from_wire(wire::ResizeAction& msg) {
    KORRIN_WIRE_TRY(resize, proto_i32_to_resize(msg.resize()));
    KORRIN_WIRE_TRY(direction, optional_direction(msg.has_direction(), msg.direction()));
    return act::Resize{resize, direction};
}

void to_wire(const act::ResizeByPaneId& a, wire::ResizeByPaneIdAction& out) {
    *out.mutable_pane_id() = pane_id_to_proto(a.pane_id);
    resize_to_wire(a.resize, a.direction, *out.mutable_resize_action());
}

Result<act::ResizeByPaneId> from_wire(wire::ResizeByPaneIdAction& msg) {
    if (!msg.has_resize_action()) return Err(Error::msg("ResizeByPaneId missing resize_action"));
    KORRIN_WIRE_TRY(resize, from_wire(*msg.mutable_resize_action()));
    KORRIN_WIRE_TRY(pane, required_pane_id(msg));
    return act::ResizeByPaneId{pane, resize.resize, resize.direction};
}

void to_wire(const act::ChangeFloatingPaneCoordinates& a, wire::ChangeFloatingPaneCoordinatesAction& out) {
    *out.mutable_pane_id() = pane_id_to_proto(a.pane_id);
    *out.mutable_coordinates() = floating_coordinates_to_proto(a.coordinates);
}

Result<act::ChangeFloatingPaneCoordinates> from_wire(wire::ChangeFloatingPaneCoordinatesAction& msg) {
    KORRIN_WIRE_TRY(pane, required_pane_id(msg));
    if (!msg.has_coordinates()) return Err(Error::msg("ChangeFloatingPaneCoordinates missing coordinates"));
    KORRIN_WIRE_TRY(coordinates, floating_coordinates_from_proto(msg.coordinates()));
    return act::ChangeFloatingPaneCoordinates{pane, std::move(coordinates)};
}

}  // namespace korrin::contract
