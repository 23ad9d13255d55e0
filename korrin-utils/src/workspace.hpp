// Host-home pages and the commands that show them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korrin {

enum class HostHomeRoute : std::uint8_t { HomeDashboard, HomeRuns, HomeConfig, HomeDoctor, HomeProjects, HomeConsole };

// The page a view text names; exact bytes, so other letter cases name none.
std::optional<HostHomeRoute> host_home_route_from_view(std::string_view view);

// Whether a command runs the host-home view: the program is "hoc" or "hy-o"
// and some "--view" is directly followed by a host-home page.
bool is_host_home_command(const std::filesystem::path& command, const std::vector<std::string>& args);

}  // namespace korrin
