// Mouse events and cell positions between wire and domain.
#pragma once

#include "contract.pb.h"
#include "input/mouse.hpp"
#include "position.hpp"
#include "result.hpp"

namespace korrin::contract {

// The line widens with its sign; the column is taken whole.
Position position_from_proto(const wire::Position& msg);
// The line keeps its low 32 bits.
wire::Position position_to_proto(const Position& position);

// The event type is checked before the position: "Invalid MouseEventType: {}",
// then "MouseEvent missing position".
Result<MouseEvent> mouse_event_from_proto(const wire::MouseEvent& msg);
wire::MouseEvent mouse_event_to_proto(const MouseEvent& event);

}  // namespace korrin::contract
