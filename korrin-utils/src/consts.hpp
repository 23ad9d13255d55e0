// Well-known places every process of the multiplexer agrees on: the runtime
// root and socket folder, logs, the product's project folders and caches.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace korrin {

namespace fs = std::filesystem;

inline constexpr const char* VERSION = "4.5.4";
inline constexpr unsigned CLIENT_SERVER_CONTRACT_VERSION = 5;
inline constexpr const char* CLIENT_SERVER_CONTRACT_DIR = "contract_version_5";

uid_t uid();
const fs::path& korrin_tmp_dir();
const fs::path& korrin_sock_dir();
const fs::path& webserver_socket_path();
const fs::path& korrin_tmp_log_root();
const fs::path& korrin_tmp_log_dir();
const fs::path& korrin_tmp_log_file();

struct ProjectDirs {
    fs::path cache;
    fs::path config;
    fs::path data;
    fs::path preferences;
    std::optional<fs::path> state;
};

// The per-application folders of an identifier, by the platform's convention
// (XDG base folders here). None when no home folder can be found.
std::optional<ProjectDirs> project_dirs_for(std::string_view qualifier, std::string_view organisation,
                                            std::string_view application);
// The product's own folders, computed once.
const std::optional<ProjectDirs>& korrin_proj_dir();
const fs::path& korrin_cache_dir();
const fs::path& korrin_session_cache_dir();
const fs::path& korrin_session_info_cache_dir();
const fs::path& korrin_plugin_permissions_cache();
const fs::path& korrin_seen_release_notes_cache_file();

// The socket base folder from the environment rule; exposed for tests.
fs::path socket_dir_from_env(const fs::path& runtime_root);

// The log folder name from the process arguments: the session name after
// "--server", else "client-{pid}".
std::string log_folder_name_from_args(const std::vector<std::string>& args, pid_t pid);
// The program entry passes its arguments once, before the first log use.
void set_process_args(std::vector<std::string> args);

// A session name that becomes a path component: refused when empty, holding
// "/" or NUL, or "." or "..".
Status validate_session_name(std::string_view name);
Result<fs::path> session_info_folder_for_session(std::string_view session_name);
Result<fs::path> session_layout_cache_file_name(std::string_view session_name);

// Creates the socket folder (and the runtime root when the socket folder lies
// inside it) private. An existing folder is used only when it is a real
// folder owned by this user.
Status ensure_socket_runtime_dirs_in(const fs::path& socket_dir, const fs::path& runtime_root);
Status set_permissions(const fs::path& path, mode_t mode);

// Built-in plugin modules by key ("plugins/compact-bar.wasm", ...).
const std::vector<std::string>& asset_keys();
// The builder of the plugins registers each module's bytes once.
void register_asset(std::string key, std::vector<unsigned char> bytes);
const std::map<std::string, std::vector<unsigned char>>& asset_map();

// Carrying folders of older installations over at start.
void migrate_cased_path(const fs::path& from, const fs::path& to);
void migrate_legacy_path(const fs::path& from, const fs::path& to);
Status copy_path_if_target_absent(const fs::path& source, const fs::path& target);
// Runs every start-up migration in order.
void run_start_migrations();

}  // namespace korrin
