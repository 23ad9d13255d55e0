// Host-home pages and the commands that show them, and the records with
// which one session shows a guest workspace on a plugin's surface. Pure
// functions only: no state, no locks, no I/O.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace korrin {

enum class HostHomeRoute : std::uint8_t { HomeDashboard, HomeRuns, HomeConfig, HomeDoctor, HomeProjects, HomeConsole };

// The page a view text names; exact bytes, so other letter cases name none.
std::optional<HostHomeRoute> host_home_route_from_view(std::string_view view);

// Whether a command runs the host-home view: the program is "hoc" or "hy-o"
// and some "--view" is directly followed by a host-home page.
bool is_host_home_command(const std::filesystem::path& command, const std::vector<std::string>& args);

inline constexpr const char* GUEST_SURFACE_PIPE = "hy.guest-surface.v1";
inline constexpr const char* WORKSPACE_READY_PIPE = "hy.workspace-ready.v1";

struct WorkspaceProjectionReady {
    std::string request_id;
    std::string host;
    std::uint16_t client_id = 0;
    std::uint32_t plugin_id = 0;
    std::string guest;
    std::optional<std::size_t> tab;
    std::uint32_t pane_id = 0;
    friend bool operator==(const WorkspaceProjectionReady&, const WorkspaceProjectionReady&) = default;

    // A JSON object with the keys in field order.
    std::string to_json() const;
    // Nothing when the text is not such an object or a field is missing or
    // of another type.
    static std::optional<WorkspaceProjectionReady> from_json(std::string_view text);
    std::string debug() const;
};

enum class ProjectionStatus : std::uint8_t { Handled, Refused, Unavailable };
const char* projection_status_name(ProjectionStatus status);

struct WorkspaceProjectionReceipt {
    std::string request_id;
    std::uint16_t client_id = 0;
    std::uint32_t plugin_id = 0;
    std::string guest;
    std::optional<std::size_t> tab;
    std::optional<std::uint32_t> pane_id;
    ProjectionStatus status = ProjectionStatus::Handled;
    std::string detail;
    friend bool operator==(const WorkspaceProjectionReceipt&, const WorkspaceProjectionReceipt&) = default;

    // One compact object, keys in field order, absent values as null.
    std::string to_json() const;
};

struct GuestSurfaceTab {
    std::string name = "tab";
    bool active = false;
    std::uint64_t position = 0;
    std::optional<std::uint64_t> tab_id;
    bool dead = false;
    std::optional<std::uint64_t> selectable_tiled_panes_count;
    std::optional<std::uint64_t> selectable_floating_panes_count;
    friend bool operator==(const GuestSurfaceTab&, const GuestSurfaceTab&) = default;
};

struct GuestSurfaceRequest {
    struct HostHome {
        HostHomeRoute route;
        friend bool operator==(const HostHome&, const HostHome&) = default;
    };
    struct Project {
        std::string session;
        std::optional<std::uint64_t> activate_tab;
        friend bool operator==(const Project&, const Project&) = default;
    };
    struct CloseTab {
        std::string session;
        std::uint64_t tab_id = 0;
        friend bool operator==(const CloseTab&, const CloseTab&) = default;
    };
    struct ActivateTab {
        std::string session;
        std::uint64_t tab_id = 0;
        friend bool operator==(const ActivateTab&, const ActivateTab&) = default;
    };
    struct Tabs {
        std::string session;
        std::vector<GuestSurfaceTab> tabs;
        std::optional<std::uint32_t> host_plugin_id;
        friend bool operator==(const Tabs&, const Tabs&) = default;
    };
    std::variant<HostHome, Project, CloseTab, ActivateTab, Tabs> kind;
    friend bool operator==(const GuestSurfaceRequest&, const GuestSurfaceRequest&) = default;
};

std::optional<GuestSurfaceRequest> parse_guest_surface_payload(std::string_view text);

// `loom_host` and `rail` both "true".
bool plugin_is_configured_projection_owner(const std::map<std::string, std::string>& configuration);

struct ProjectionOwnerSelection {
    struct Selected {
        std::uint32_t plugin_id = 0;
        std::uint16_t client_id = 0;
        friend bool operator==(const Selected&, const Selected&) = default;
    };
    struct NoCandidate {
        friend bool operator==(const NoCandidate&, const NoCandidate&) = default;
    };
    struct Ambiguous {
        std::uint64_t combinations = 0;
        friend bool operator==(const Ambiguous&, const Ambiguous&) = default;
    };
    std::variant<Selected, NoCandidate, Ambiguous> kind;
    friend bool operator==(const ProjectionOwnerSelection&, const ProjectionOwnerSelection&) = default;
};

ProjectionOwnerSelection select_configured_projection_owner(const std::vector<std::uint32_t>& owner_plugin_ids,
                                                            const std::vector<std::uint16_t>& client_ids);

// A pipe target: a plugin id and, optionally, one of its clients.
using PipeTarget = std::pair<std::uint32_t, std::optional<std::uint16_t>>;
// For guest-surface messages: each plugin at most once, and only when
// exactly one eligible client remains. Other messages pass unchanged.
std::vector<PipeTarget> unique_guest_surface_pipe_targets(std::string_view message_name,
                                                          const std::vector<PipeTarget>& targets,
                                                          std::optional<std::uint16_t> required_client,
                                                          std::optional<std::uint16_t> excluded_client);

}  // namespace korrin
