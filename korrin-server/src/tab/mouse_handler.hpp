// The mouse model of a tab: the one action chosen for an event and what
// carrying it out changed, for the screen to act on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "data/pane_id.hpp"
#include "input/mouse.hpp"
#include "position.hpp"

namespace korrin::tab {

namespace mouse_action {
struct GroupToggle { PaneId pane_id; Position position; };
struct GroupAdd { PaneId pane_id; };
struct Ungroup {};
struct HighlightOpenExternal { PaneId pane_id; Position position; };
struct FocusPane { PaneId pane_id; Position position; };
struct FocusPaneAndClickThrough { PaneId pane_id; Position position; MouseEvent event; };
struct ShowFloatingPanesAndFocus { PaneId pane_id; };
struct StartSelection { PaneId pane_id; Position position; };
struct UpdateSelection { Position position; };
struct EndSelection { Position position; };
struct StartMovingFloatingPane { Position position; };
struct ContinueMovingFloatingPane { Position position; };
struct StopMovingFloatingPane { Position position; };
struct ScrollUp { PaneId pane_id; std::size_t lines = 0; Position position; };
struct ScrollDown { PaneId pane_id; std::size_t lines = 0; Position position; };
struct UpdateHover { std::optional<PaneId> pane_id; std::optional<Position> position; };
struct FocusOnHover { PaneId pane_id; Position position; };
struct SendToTerminal { PaneId pane_id; MouseEvent event; };
struct FrameIntercepted { PaneId pane_id; };
struct NoAction {};
}  // namespace mouse_action

using MouseAction =
    std::variant<mouse_action::GroupToggle, mouse_action::GroupAdd, mouse_action::Ungroup,
                 mouse_action::HighlightOpenExternal, mouse_action::FocusPane, mouse_action::FocusPaneAndClickThrough,
                 mouse_action::ShowFloatingPanesAndFocus, mouse_action::StartSelection, mouse_action::UpdateSelection,
                 mouse_action::EndSelection, mouse_action::StartMovingFloatingPane,
                 mouse_action::ContinueMovingFloatingPane, mouse_action::StopMovingFloatingPane,
                 mouse_action::ScrollUp, mouse_action::ScrollDown, mouse_action::UpdateHover,
                 mouse_action::FocusOnHover, mouse_action::SendToTerminal, mouse_action::FrameIntercepted,
                 mouse_action::NoAction>;

// "ScrollUp", "NoAction", ...: the action's name for error texts and tests.
std::string mouse_action_name(const MouseAction& action);

struct MouseEffect {
  std::optional<PaneId> group_toggle;
  std::optional<PaneId> group_add;
  bool state_changed = false;
  bool skip_input_notification = false;
  bool ungroup = false;
};

// The mouse options a tab copies from the session's settings.
struct MouseOptions {
  bool advanced_mouse_actions = true;
  bool mouse_hover_effects = true;
  bool focus_follows_mouse = false;
  bool mouse_click_through = false;
};

}  // namespace korrin::tab
