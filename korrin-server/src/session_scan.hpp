// The machine's sessions as the file system shows them: live ones (a socket
// in the socket folder, described by their saved metadata) and resurrectable
// ones (a saved layout and no socket). Plain blocking reads; no connection to
// another server is made.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/layout_info.hpp"
#include "data/session_info.hpp"
#include "input/layout.hpp"

namespace hy::kdl {
struct Node;
}

namespace korrin::background_jobs {

namespace fs = std::filesystem;

using LiveSessions = std::map<std::string, SessionInfo>;
using ResurrectableSessions = std::map<std::string, std::chrono::nanoseconds>;
using PluginList = std::map<std::uint32_t, RunPlugin>;

// The plugin id and entry that mark a session holding the host role.
inline constexpr std::uint32_t HOST_MARKER_PLUGIN_ID = 4294967295u;

LiveSessions read_other_live_session_states(std::string_view current_session_name, const fs::path& sock_dir,
                                            const fs::path& cache_dir);
ResurrectableSessions find_resurrectable_sessions(const LiveSessions& live, const fs::path& cache_dir);
std::pair<LiveSessions, ResurrectableSessions> scan_session_list(std::string_view current_session_name,
                                                                 const std::vector<LayoutInfo>& current_layouts,
                                                                 const PluginList& plugins, const fs::path& sock_dir,
                                                                 const fs::path& cache_dir);
std::pair<LiveSessions, ResurrectableSessions> scan_session_list_default_dirs(const PluginList& plugins);
void overlay_current_session_info(LiveSessions& live, std::string_view current_session_name,
                                  const SessionInfo& current_info, const PluginList& plugins);

bool saved_layout_is_loom_host(std::string_view saved_layout);
bool has_host_plugin(const hy::kdl::Node& node);

// The running plugins as the session list shows them.
std::map<std::uint32_t, RunningPlugin> running_plugins(const PluginList& plugins);

}  // namespace korrin::background_jobs
