// Everything a client's bars and plugins are told about its mode.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/input_mode.hpp"
#include "data/keys.hpp"
#include "data/style.hpp"
#include "input/config.hpp"

namespace korrin {

using KeybindAction = Action;

struct PluginCapabilities {
    bool arrow_fonts = true;
    friend bool operator==(const PluginCapabilities&, const PluginCapabilities&) = default;
};

struct ModeInfo {
    InputMode mode = InputMode::Normal;
    std::optional<InputMode> base_mode;
    Keybinds::ModeList keybinds;
    Style style;
    PluginCapabilities capabilities;
    std::optional<std::string> session_name;
    std::optional<std::filesystem::path> editor;
    std::optional<std::filesystem::path> shell;
    std::optional<bool> web_clients_allowed;
    std::optional<WebSharing> web_sharing;
    std::optional<bool> currently_marking_pane_group;
    std::optional<bool> is_web_client;
    std::optional<IpAddr> web_server_ip;
    std::optional<std::uint16_t> web_server_port;
    std::optional<bool> web_server_capability;

    friend bool operator==(const ModeInfo&, const ModeInfo&) = default;

    // Replaces the key-binding list with a copy of every mode's bindings.
    void update_keybinds(Keybinds keybinds) { this->keybinds = keybinds.to_keybinds_vec(); }
};

}  // namespace korrin
