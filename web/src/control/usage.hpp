#pragma once
// GET /api/usage: token usage and cost of agent runs over a window, bounded
// in concurrent computations and in how long a client waits.

#include <optional>
#include <string>

#include <reader/control_plane.hpp>

#include "http/message.hpp"

namespace hy::web::control {

inline constexpr std::size_t USAGE_PERMITS = 4;
inline constexpr auto USAGE_DEADLINE = std::chrono::seconds(5);

// None for an absent or blank value; the trimmed text; or a refusal (an
// empty optional in `refused`).
struct CleanFilter {
    std::optional<std::string> value;
    bool refused = false;
};
CleanFilter clean_filter(const std::optional<std::string>& raw);

http::Response usage(const hy::control::reader::ControlPlane& plane, const http::Request& req);

}  // namespace hy::web::control
