// Actions between their domain form and the wire `Action` message. The way
// out never fails; the way in refuses, with one text, every member whose
// fields the domain cannot hold.
#pragma once

#include "contract.pb.h"
#include "input/action.hpp"
#include "result.hpp"

namespace korrin::contract {

// Consumes the message: its texts and lists move into the action.
Result<Action> action_from_proto(wire::Action msg);
wire::Action action_to_proto(const Action& action);

}  // namespace korrin::contract
