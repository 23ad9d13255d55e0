// A mouse event as the client saw it, and the scope of the panels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "position.hpp"
#include "result.hpp"

namespace korrin {

enum class MouseEventType : std::uint8_t { Press, Release, Motion };

struct MouseEvent {
    MouseEventType event_type = MouseEventType::Press;
    bool left = false;
    bool right = false;
    bool middle = false;
    bool wheel_up = false;
    bool wheel_down = false;
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
    Position position;
    friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

std::string_view to_string(MouseEventType t);

enum class PanelScopeKind : std::uint8_t { Global, Project };

// "Global" or "Project".
std::string_view to_string(PanelScopeKind k);
// Any ASCII case of "global" or "project"; fails with
// "Unknown panel scope: '{}'. Expected 'Global' or 'Project'" (lowered).
Result<PanelScopeKind, std::string> panel_scope_from_str(std::string_view text);

}  // namespace korrin
