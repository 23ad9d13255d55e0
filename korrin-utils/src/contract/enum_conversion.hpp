// Readers for the small enumerations that travel as signed numbers (the
// domain position plus one). Each refuses what it does not know with the
// text peers see.
#pragma once

#include <cstdint>

#include "data/input_mode.hpp"
#include "input/mouse.hpp"
#include "input/options.hpp"
#include "pane_size.hpp"
#include "result.hpp"

namespace korrin::contract {

Result<Resize> proto_i32_to_resize(std::int32_t n);
Result<MouseEventType> proto_i32_to_mouse_event_type(std::int32_t n);
Result<OnForceClose> proto_i32_to_on_force_close(std::int32_t n);
Result<Clipboard> proto_i32_to_clipboard(std::int32_t n);
Result<WebSharing> proto_i32_to_web_sharing(std::int32_t n);

}  // namespace korrin::contract
