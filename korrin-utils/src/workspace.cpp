#include "workspace.hpp"

#include <array>
#include <utility>


namespace korrin {

std::optional<HostHomeRoute> host_home_route_from_view(std::string_view view) {
    static constexpr std::array<std::pair<std::string_view, HostHomeRoute>, 7> ROUTES = {{
        {"host", HostHomeRoute::HomeDashboard},
        {"host-dashboard", HostHomeRoute::HomeDashboard},
        {"host-runs", HostHomeRoute::HomeRuns},
        {"host-config", HostHomeRoute::HomeConfig},
        {"host-doctor", HostHomeRoute::HomeDoctor},
        {"host-projects", HostHomeRoute::HomeProjects},
        {"host-hoc", HostHomeRoute::HomeConsole},
    }};
    for (const auto& [text, route] : ROUTES) {
        if (text == view) return route;
    }
    return std::nullopt;
}

bool is_host_home_command(const std::filesystem::path& command, const std::vector<std::string>& args) {
    const std::string program = command.filename().string();
    if (program != "hoc" && program != "hy-o") return false;
    if (args.size() < 2) return false;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--view" && host_home_route_from_view(args[i + 1])) return true;
    }
    return false;
}

}  // namespace korrin
