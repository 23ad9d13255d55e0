#pragma once
// The machine-facing control API: health, state, runs, lifecycle, the event
// stream and the views built on them, mounted on the server's router.

#include <chrono>
#include <filesystem>

#include "http/router.hpp"

namespace hy::web::control {

struct SsePace {
    std::chrono::milliseconds poll{500};
    std::chrono::milliseconds keepalive{15000};
};

// Adds the GET routes of the control API; every handler works on
// `<home>/control_plane`.
void control_routes_with(http::Router& router, std::filesystem::path home, SsePace pace);

}  // namespace hy::web::control
