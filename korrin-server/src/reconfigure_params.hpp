// One client's new configuration as the screen applies it: key bindings,
// mode, themes, frames, clipboard and mouse behaviour.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "data/input_mode.hpp"
#include "data/style.hpp"
#include "input/keybinds.hpp"
#include "input/options.hpp"
#include "data/pane_info.hpp"

namespace korrin {

struct ReconfigureParams {
    ClientId client_id = 0;
    Keybinds keybinds;
    InputMode default_mode = InputMode::Normal;
    Styling theme;
    std::optional<Styling> host_theme_dark;
    std::optional<Styling> host_theme_light;
    bool simplified_ui = false;
    std::optional<std::filesystem::path> default_shell;
    bool pane_frames = true;
    std::optional<std::string> copy_command;
    std::optional<Clipboard> copy_to_clipboard;
    bool copy_on_select = true;
    bool auto_layout = true;
    bool rounded_corners = false;
    bool hide_session_name = false;
    bool stacked_resize = true;
    std::optional<std::filesystem::path> default_editor;
    bool advanced_mouse_actions = true;
    bool mouse_hover_effects = true;
    bool visual_bell = true;
    bool focus_follows_mouse = false;
    bool mouse_click_through = false;
};

}  // namespace korrin
