#pragma once
// Where the control plane's published truths live, and the caretaker's
// published envelope with its age.

#include <reader/control_plane.hpp>

#include "http/message.hpp"

namespace hy::web::control {

// The caretaker file is a small envelope; anything larger is refused.
inline constexpr std::size_t MAX_CARETAKER_BYTES = 1024 * 1024;

http::Response observability(const hy::control::reader::ControlPlane& plane);
http::Response caretaker(const hy::control::reader::ControlPlane& plane);

}  // namespace hy::web::control
