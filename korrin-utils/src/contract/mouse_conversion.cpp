#include "contract/mouse_conversion.hpp"

#include "contract/enum_conversion.hpp"
#include "contract/key_conversion.hpp"

namespace korrin::contract {

Position position_from_proto(const wire::Position& msg) {
    return Position{static_cast<Line>(msg.line()), static_cast<Column>(msg.column())};
}

wire::Position position_to_proto(const Position& position) {
    wire::Position out;
    out.set_line(static_cast<std::int32_t>(static_cast<std::uint32_t>(position.line)));
    out.set_column(position.column);
    return out;
}

Result<MouseEvent> mouse_event_from_proto(const wire::MouseEvent& msg) {
    auto type = proto_i32_to_mouse_event_type(msg.event_type());
    if (!type) return Err(std::move(type).error());
    if (!msg.has_position()) return Err(Error::msg("MouseEvent missing position"));
    MouseEvent out;
    out.event_type = *type;
    out.left = msg.left();
    out.right = msg.right();
    out.middle = msg.middle();
    out.wheel_up = msg.wheel_up();
    out.wheel_down = msg.wheel_down();
    out.shift = msg.shift();
    out.alt = msg.alt();
    out.ctrl = msg.ctrl();
    out.position = position_from_proto(msg.position());
    return out;
}

wire::MouseEvent mouse_event_to_proto(const MouseEvent& event) {
    wire::MouseEvent out;
    out.set_event_type(enum_to_proto_i32(event.event_type));
    out.set_left(event.left);
    out.set_right(event.right);
    out.set_middle(event.middle);
    out.set_wheel_up(event.wheel_up);
    out.set_wheel_down(event.wheel_down);
    out.set_shift(event.shift);
    out.set_alt(event.alt);
    out.set_ctrl(event.ctrl);
    *out.mutable_position() = position_to_proto(event.position);
    return out;
}

}  // namespace korrin::contract
