// One session described to plugins and other sessions, and its KDL document
// ("session-metadata.kdl").
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/layout_info.hpp"
#include "data/pane_id.hpp"
#include "data/pane_info.hpp"
#include "kdl/document.hpp"
#include "result.hpp"

namespace korrin {

struct TabInfo {
    std::uint64_t position = 0;
    std::string name;
    bool active = false;
    std::uint64_t panes_to_hide = 0;
    bool is_fullscreen_active = false;
    bool is_sync_panes_active = false;
    bool are_floating_panes_visible = false;
    std::vector<ClientId> other_focused_clients;
    std::optional<std::string> active_swap_layout_name;
    bool is_swap_layout_dirty = false;
    std::uint64_t viewport_rows = 0;
    std::uint64_t viewport_columns = 0;
    std::uint64_t display_area_rows = 0;
    std::uint64_t display_area_columns = 0;
    std::uint64_t selectable_tiled_panes_count = 0;
    std::uint64_t selectable_floating_panes_count = 0;
    std::uint64_t tab_id = 0;
    bool has_bell_notification = false;
    bool is_flashing_bell = false;

    friend bool operator==(const TabInfo&, const TabInfo&) = default;

    hy::kdl::Node encode_to_kdl() const;
    static Result<TabInfo, std::string> decode_from_kdl(const std::vector<hy::kdl::Node>& children);
};

struct PluginInfo {
    std::string location;
    std::map<std::string, std::string> configuration;
    friend bool operator==(const PluginInfo&, const PluginInfo&) = default;
};

// What `populate_plugin_list` needs of a running plugin: its location text
// and its user configuration.
struct RunningPlugin {
    std::string location_display;
    std::map<std::string, std::string> configuration;
};

struct SessionInfo {
    std::string name;
    std::vector<TabInfo> tabs;
    PaneManifest panes;
    std::uint64_t connected_clients = 0;
    bool is_current_session = false;
    std::vector<LayoutInfo> available_layouts;
    std::map<std::uint32_t, PluginInfo> plugins;
    bool web_clients_allowed = false;
    std::uint64_t web_client_count = 0;
    std::map<ClientId, std::vector<std::uint64_t>> tab_history;
    std::map<ClientId, std::vector<PaneId>> pane_history;
    std::string session_incarnation;
    std::uint64_t rail_order = 0;
    std::chrono::nanoseconds creation_time{0};

    friend bool operator==(const SessionInfo&, const SessionInfo&) = default;

    std::string to_kdl_string() const;
    static Result<SessionInfo, std::string> from_string(std::string_view text, std::string_view current_session_name);
    void populate_plugin_list(std::map<std::uint32_t, RunningPlugin> plugins);
};

struct ConnectToSession {
    std::optional<std::string> name;
    std::optional<std::string> expected_session_incarnation;
    std::optional<std::uint64_t> tab_position;
    std::optional<std::pair<std::uint32_t, bool>> pane_id;
    std::optional<LayoutInfo> layout;
    std::optional<std::filesystem::path> cwd;
    friend bool operator==(const ConnectToSession&, const ConnectToSession&) = default;
};

struct OriginatingPlugin {
    std::uint32_t plugin_id = 0;
    ClientId client_id = 0;
    std::map<std::string, std::string> context;
    friend bool operator==(const OriginatingPlugin&, const OriginatingPlugin&) = default;
};

}  // namespace korrin
