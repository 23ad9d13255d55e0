// One pane as plugins and the session metadata describe it, and the panes of
// a session grouped by tab.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "kdl/document.hpp"
#include "result.hpp"

namespace korrin {

using ClientId = std::uint16_t;

struct PanelScope {
    struct Global {
        friend bool operator==(const Global&, const Global&) = default;
    };
    struct Project {
        std::string name;
        friend bool operator==(const Project&, const Project&) = default;
    };
    struct Unbound {
        friend bool operator==(const Unbound&, const Unbound&) = default;
    };
    std::variant<Global, Project, Unbound> value;
    friend bool operator==(const PanelScope&, const PanelScope&) = default;
};

struct PaneInfo {
    std::uint32_t id = 0;
    bool is_plugin = false;
    bool is_focused = false;
    bool is_fullscreen = false;
    bool is_floating = false;
    bool is_suppressed = false;
    std::string title;
    bool exited = false;
    std::optional<std::int32_t> exit_status;
    bool is_held = false;
    std::uint64_t pane_x = 0;
    std::uint64_t pane_content_x = 0;
    std::uint64_t pane_y = 0;
    std::uint64_t pane_content_y = 0;
    std::uint64_t pane_rows = 0;
    std::uint64_t pane_content_rows = 0;
    std::uint64_t pane_columns = 0;
    std::uint64_t pane_content_columns = 0;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> cursor_coordinates_in_pane;
    std::optional<std::string> terminal_command;
    std::optional<std::string> plugin_url;
    bool is_selectable = false;
    std::map<ClientId, std::uint64_t> index_in_pane_group;
    std::optional<std::string> default_fg;
    std::optional<std::string> default_bg;
    std::optional<PanelScope> panel_scope;
    bool is_pinned = false;
    bool has_output_activity = false;

    friend bool operator==(const PaneInfo&, const PaneInfo&) = default;

    // The children of the pane's "pane" node, without "tab_position".
    std::vector<hy::kdl::Node> encode_to_kdl() const;
    // The tab position and the pane, or the message of the first missing field.
    static Result<std::pair<std::uint64_t, PaneInfo>, std::string> decode_from_kdl(
        const std::vector<hy::kdl::Node>& children);
};

struct PaneManifest {
    std::unordered_map<std::uint64_t, std::vector<PaneInfo>> panes;

    friend bool operator==(const PaneManifest&, const PaneManifest&) = default;

    // Panes that fail to decode are left out.
    static PaneManifest decode_from_kdl(const std::vector<hy::kdl::Node>& children);
};

}  // namespace korrin
