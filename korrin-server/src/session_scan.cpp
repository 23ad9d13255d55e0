#include "session_scan.hpp"

#include "input/utf8_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>

#include "consts.hpp"
#include "kdl/reader.hpp"

namespace korrin::background_jobs {

namespace {

// Saved metadata and layouts are small; a file above this is not read.
constexpr std::uintmax_t MAX_SAVED_FILE_BYTES = 4 * 1024 * 1024;


// Time since the file's birth (its modification when the birth time is
// unknown); nothing when the metadata cannot be read.
std::optional<std::chrono::nanoseconds> file_age(const fs::path& path, bool follow_links, int& err) {
    struct statx stx {};
    if (::statx(AT_FDCWD, path.c_str(), follow_links ? 0 : AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &stx) !=
        0) {
        err = errno;
        return std::nullopt;
    }
    const struct statx_timestamp& t = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_mtime;
    const auto then = std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    if (then > now) return std::chrono::nanoseconds(0);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now - then);
}

// A regular file's text (a link is followed), bounded; nothing when it
// cannot be read.
std::optional<std::string> read_small_file(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || ec) return std::nullopt;
    const auto size = fs::file_size(path, ec);
    if (ec || size > MAX_SAVED_FILE_BYTES) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return std::nullopt;
    std::string text = s.str();
    if (text.size() > MAX_SAVED_FILE_BYTES) return std::nullopt;
    return text;
}

bool first_value_is_true(const hy::kdl::Node& node) {
    if (node.entries.empty()) return false;
    const auto& v = node.entries.front().value;
    if (auto b = v.as_bool()) return *b;
    if (const auto* s = v.as_string()) return *s == "true";
    return false;
}

}  // namespace

bool has_host_plugin(const hy::kdl::Node& node) {
    if (node.name == "plugin" && node.children) {
        for (const auto& child : *node.children) {
            if (child.name != "loom_host") continue;
            if (first_value_is_true(child)) return true;
            break;
        }
    }
    if (!node.children) return false;
    for (const auto& child : *node.children) {
        if (has_host_plugin(child)) return true;
    }
    return false;
}

bool saved_layout_is_loom_host(std::string_view saved_layout) {
    auto doc = hy::kdl::read(saved_layout);
    if (!doc) return false;
    for (const auto& node : doc->nodes) {
        if (has_host_plugin(node)) return true;
    }
    return false;
}

std::map<std::uint32_t, RunningPlugin> running_plugins(const PluginList& plugins) {
    std::map<std::uint32_t, RunningPlugin> out;
    for (const auto& [id, run] : plugins) out[id] = RunningPlugin{run.location.display(), run.configuration.inner};
    return out;
}

LiveSessions read_other_live_session_states(std::string_view current_session_name, const fs::path& sock_dir,
                                            const fs::path& cache_dir) {
    std::vector<std::pair<std::string, std::chrono::nanoseconds>> sockets;
    std::error_code ec;
    for (fs::directory_iterator it(sock_dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!is_valid_utf8(name)) continue;
        std::error_code type_ec;
        if (!it->is_socket(type_ec) || type_ec) continue;
        int err = 0;
        sockets.emplace_back(std::move(name), file_age(it->path(), true, err).value_or(std::chrono::nanoseconds(0)));
    }
    LiveSessions live;
    for (auto& [name, age] : sockets) {
        SessionInfo info;
        bool parsed = false;
        if (auto text = read_small_file(cache_dir / name / "session-metadata.kdl")) {
            if (auto read = SessionInfo::from_string(*text, current_session_name)) {
                info = std::move(*read);
                parsed = true;
            }
        }
        if (!parsed) {
            info = SessionInfo{};
            info.name = name;
        }
        if (auto layout = read_small_file(cache_dir / name / "session-layout.kdl");
            layout && saved_layout_is_loom_host(*layout)) {
            info.plugins.insert_or_assign(HOST_MARKER_PLUGIN_ID,
                                          PluginInfo{"session-manager", {{"loom_host", "true"}}});
        }
        info.creation_time = age;
        info.is_current_session = name == current_session_name;
        live.insert_or_assign(name, std::move(info));
    }
    return live;
}

ResurrectableSessions find_resurrectable_sessions(const LiveSessions& live, const fs::path& cache_dir) {
    ResurrectableSessions out;
    std::error_code ec;
    fs::directory_iterator it(cache_dir, ec);
    if (ec) {
        spdlog::error("Failed to read session info cache dir: \"{}\"", ec.message());
        return out;
    }
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_directory(type_ec) || type_ec) continue;
        std::string name = it->path().filename().string();
        if (name.empty() || !is_valid_utf8(name) || live.contains(name)) continue;
        const fs::path layout = it->path() / "session-layout.kdl";
        int err = 0;
        auto age = file_age(layout, true, err);
        if (!age) {
            if (err == ENOENT || err == ENOTDIR) continue;
            spdlog::error("Failed to read created stamp of resurrection file: {}", std::strerror(err));
            age = std::chrono::nanoseconds(0);
        }
        out.insert_or_assign(std::move(name), *age);
    }
    return out;
}

void overlay_current_session_info(LiveSessions& live, std::string_view current_session_name,
                                  const SessionInfo& current_info, const PluginList& plugins) {
    if (current_info.name != current_session_name) return;
    std::chrono::nanoseconds scanned_age{0};
    std::uint64_t scanned_rail = 0;
    if (auto it = live.find(std::string(current_session_name)); it != live.end()) {
        scanned_age = it->second.creation_time;
        scanned_rail = it->second.rail_order;
    }
    SessionInfo entry = current_info;
    entry.name = std::string(current_session_name);
    entry.is_current_session = true;
    entry.creation_time = std::max(current_info.creation_time, scanned_age);
    entry.rail_order = scanned_rail != 0 ? scanned_rail : current_info.rail_order;
    entry.populate_plugin_list(running_plugins(plugins));
    live.insert_or_assign(std::string(current_session_name), std::move(entry));
}

std::pair<LiveSessions, ResurrectableSessions> scan_session_list(std::string_view current_session_name,
                                                                 const std::vector<LayoutInfo>& current_layouts,
                                                                 const PluginList& plugins, const fs::path& sock_dir,
                                                                 const fs::path& cache_dir) {
    auto live = read_other_live_session_states(current_session_name, sock_dir, cache_dir);
    if (auto it = live.find(std::string(current_session_name)); it != live.end()) {
        it->second.populate_plugin_list(running_plugins(plugins));
        it->second.available_layouts = current_layouts;
    }
    auto resurrectable = find_resurrectable_sessions(live, cache_dir);
    return {std::move(live), std::move(resurrectable)};
}

std::pair<LiveSessions, ResurrectableSessions> scan_session_list_default_dirs(const PluginList& plugins) {
    return scan_session_list("", {}, plugins, korrin_sock_dir(), korrin_session_info_cache_dir());
}

}  // namespace korrin::background_jobs
