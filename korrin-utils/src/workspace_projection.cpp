// Guest-workspace projection records: their JSON forms, the guest-surface
// payload, the choice of projection owner and the pipe targets.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <set>

#include "text_util.hpp"
#include "workspace.hpp"

namespace korrin {

namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

// A whole number of zero or more that fits 64 unsigned bits; negative,
// fractional and too large numbers count as absent.
std::optional<std::uint64_t> non_negative(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
}

GuestSurfaceTab tab_from(const json& element, std::size_t index) {
    GuestSurfaceTab tab;
    tab.position = index;
    if (!element.is_object()) return tab;
    if (auto it = element.find("name"); it != element.end() && it->is_string()) tab.name = it->get<std::string>();
    if (auto it = element.find("active"); it != element.end() && it->is_boolean()) tab.active = it->get<bool>();
    if (auto p = non_negative(element, "position")) tab.position = *p;
    tab.tab_id = non_negative(element, "tab_id");
    if (auto it = element.find("dead"); it != element.end() && it->is_boolean()) tab.dead = it->get<bool>();
    tab.selectable_tiled_panes_count = non_negative(element, "selectable_tiled_panes_count");
    tab.selectable_floating_panes_count = non_negative(element, "selectable_floating_panes_count");
    return tab;
}

template <class T>
ordered optional_json(const std::optional<T>& v) {
    return v ? ordered(*v) : ordered(nullptr);
}

}  // namespace

std::string WorkspaceProjectionReady::to_json() const {
    ordered j;
    j["request_id"] = request_id;
    j["host"] = host;
    j["client_id"] = client_id;
    j["plugin_id"] = plugin_id;
    j["guest"] = guest;
    j["tab"] = optional_json(tab);
    j["pane_id"] = pane_id;
    return j.dump();
}

std::optional<WorkspaceProjectionReady> WorkspaceProjectionReady::from_json(std::string_view text) {
    json j = json::parse(text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto text_of = [&](const char* key) -> std::optional<std::string> {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto request_id = text_of("request_id");
    auto host = text_of("host");
    auto guest = text_of("guest");
    auto client = non_negative(j, "client_id");
    auto plugin = non_negative(j, "plugin_id");
    auto pane = non_negative(j, "pane_id");
    if (!request_id || !host || !guest || !client || !plugin || !pane) return std::nullopt;
    if (*client > std::numeric_limits<std::uint16_t>::max() || *plugin > std::numeric_limits<std::uint32_t>::max() ||
        *pane > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    WorkspaceProjectionReady r;
    r.request_id = std::move(*request_id);
    r.host = std::move(*host);
    r.client_id = static_cast<std::uint16_t>(*client);
    r.plugin_id = static_cast<std::uint32_t>(*plugin);
    r.guest = std::move(*guest);
    auto tab_it = j.find("tab");
    if (tab_it != j.end() && !tab_it->is_null()) {
        auto tab = non_negative(j, "tab");
        if (!tab) return std::nullopt;
        r.tab = static_cast<std::size_t>(*tab);
    }
    r.pane_id = static_cast<std::uint32_t>(*pane);
    return r;
}

std::string WorkspaceProjectionReady::debug() const {
    return "WorkspaceProjectionReady { request_id: " + debug_quote(request_id) + ", host: " + debug_quote(host) +
           ", client_id: " + std::to_string(client_id) + ", plugin_id: " + std::to_string(plugin_id) +
           ", guest: " + debug_quote(guest) + ", tab: " + (tab ? "Some(" + std::to_string(*tab) + ")" : "None") +
           ", pane_id: " + std::to_string(pane_id) + " }";
}

const char* projection_status_name(ProjectionStatus status) {
    switch (status) {
        case ProjectionStatus::Handled: return "Handled";
        case ProjectionStatus::Refused: return "Refused";
        case ProjectionStatus::Unavailable: return "Unavailable";
    }
    return "Handled";
}

std::string WorkspaceProjectionReceipt::to_json() const {
    ordered j;
    j["request_id"] = request_id;
    j["client_id"] = client_id;
    j["plugin_id"] = plugin_id;
    j["guest"] = guest;
    j["tab"] = optional_json(tab);
    j["pane_id"] = optional_json(pane_id);
    j["status"] = projection_status_name(status);
    j["detail"] = detail;
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<GuestSurfaceRequest> parse_guest_surface_payload(std::string_view text) {
    json j = json::parse(text, nullptr, false);
    if (!j.is_object() || j.empty()) return std::nullopt;
    if (auto it = j.find("host_view"); it != j.end() && it->is_string()) {
        auto route = host_home_route_from_view(it->get<std::string>());
        if (!route) return std::nullopt;
        return GuestSurfaceRequest{GuestSurfaceRequest::HostHome{*route}};
    }
    auto session_it = j.find("session");
    if (session_it == j.end() || !session_it->is_string()) return std::nullopt;
    std::string session = session_it->get<std::string>();
    if (auto it = j.find("project"); it != j.end() && it->is_boolean() && it->get<bool>()) {
        return GuestSurfaceRequest{GuestSurfaceRequest::Project{session, non_negative(j, "activate_tab")}};
    }
    if (auto id = non_negative(j, "close_tab_id")) return GuestSurfaceRequest{GuestSurfaceRequest::CloseTab{session, *id}};
    if (auto id = non_negative(j, "activate_tab")) {
        return GuestSurfaceRequest{GuestSurfaceRequest::ActivateTab{session, *id}};
    }
    auto tabs_it = j.find("tabs");
    if (tabs_it == j.end() || !tabs_it->is_array()) return std::nullopt;
    GuestSurfaceRequest::Tabs tabs{session, {}, std::nullopt};
    for (std::size_t i = 0; i < tabs_it->size(); ++i) tabs.tabs.push_back(tab_from((*tabs_it)[i], i));
    if (auto id = non_negative(j, "host_plugin_id")) tabs.host_plugin_id = static_cast<std::uint32_t>(*id);
    return GuestSurfaceRequest{std::move(tabs)};
}

bool plugin_is_configured_projection_owner(const std::map<std::string, std::string>& configuration) {
    auto is_true = [&](const char* key) {
        auto it = configuration.find(key);
        return it != configuration.end() && it->second == "true";
    };
    return is_true("loom_host") && is_true("rail");
}

ProjectionOwnerSelection select_configured_projection_owner(const std::vector<std::uint32_t>& owner_plugin_ids,
                                                            const std::vector<std::uint16_t>& client_ids) {
    std::set<std::uint32_t> owners(owner_plugin_ids.begin(), owner_plugin_ids.end());
    std::set<std::uint16_t> clients(client_ids.begin(), client_ids.end());
    if (owners.size() == 1 && clients.size() == 1) {
        return {ProjectionOwnerSelection::Selected{*owners.begin(), *clients.begin()}};
    }
    if (owners.empty() || clients.empty()) return {ProjectionOwnerSelection::NoCandidate{}};
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(owners.size()), static_cast<std::uint64_t>(clients.size()),
                               &product)) {
        product = std::numeric_limits<std::uint64_t>::max();
    }
    return {ProjectionOwnerSelection::Ambiguous{product}};
}

std::vector<PipeTarget> unique_guest_surface_pipe_targets(std::string_view message_name,
                                                          const std::vector<PipeTarget>& targets,
                                                          std::optional<std::uint16_t> required_client,
                                                          std::optional<std::uint16_t> excluded_client) {
    if (message_name != GUEST_SURFACE_PIPE) return targets;
    std::map<std::uint32_t, std::vector<std::optional<std::uint16_t>>> by_plugin;
    for (const auto& [plugin, client] : targets) {
        auto& clients = by_plugin[plugin];
        if (std::find(clients.begin(), clients.end(), client) == clients.end()) clients.push_back(client);
    }
    std::vector<PipeTarget> out;
    for (auto& [plugin, clients] : by_plugin) {
        std::erase(clients, excluded_client);
        if (clients.size() != 1) continue;
        if (required_client && clients.front() != required_client) continue;
        out.emplace_back(plugin, clients.front());
    }
    return out;
}

}  // namespace korrin
