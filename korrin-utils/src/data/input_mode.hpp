// The input mode of one client and the web-sharing state of a session.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "input/config_error.hpp"
#include "result.hpp"

namespace korrin {

enum class InputMode : std::uint8_t {
    Normal,
    Locked,
    Resize,
    Pane,
    Tab,
    Scroll,
    EnterSearch,
    Search,
    RenameTab,
    RenamePane,
    Session,
    Move,
    Prompt,
    Tmux,
};

inline constexpr std::array<InputMode, 14> ALL_INPUT_MODES = {
    InputMode::Normal,      InputMode::Locked,    InputMode::Resize,     InputMode::Pane,
    InputMode::Tab,         InputMode::Scroll,    InputMode::EnterSearch, InputMode::Search,
    InputMode::RenameTab,   InputMode::RenamePane, InputMode::Session,    InputMode::Move,
    InputMode::Prompt,      InputMode::Tmux,
};

// The enumerator name ("Normal", "EnterSearch", ...).
std::string_view to_string(InputMode mode);
// The lower-case name used for key-binding blocks ("normal", "entersearch").
std::string_view kdl_name(InputMode mode);
// The command-line value name ("normal", "enter-search", ...).
std::string_view cli_name(InputMode mode);
// The command-line help of a mode.
std::string_view description(InputMode mode);

Result<InputMode, ConversionError> input_mode_from_str(std::string_view text);

enum class WebSharing : std::uint8_t { On, Off, Disabled };

std::string_view to_string(WebSharing w);
// Fails with "No such option: {}".
Result<WebSharing, std::string> web_sharing_from_str(std::string_view text);

}  // namespace korrin
