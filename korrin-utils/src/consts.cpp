#include "consts.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "io_error.hpp"
#include "platform/user_dirs.hpp"
#include "log.hpp"
#include "text_util.hpp"

namespace korrin {

namespace {

std::optional<std::string> env_unicode(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || !is_valid_utf8(v)) return std::nullopt;
    return std::string(v);
}

std::mutex g_args_mu;
std::optional<std::vector<std::string>> g_args;

std::vector<std::string> process_args() {
    {
        std::lock_guard lock(g_args_mu);
        if (g_args) return *g_args;
    }
    std::vector<std::string> args;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(in, arg, '\0')) args.push_back(arg);
    return args;
}

bool path_starts_with(const fs::path& p, const fs::path& prefix) {
    auto it = p.begin();
    for (const auto& c : prefix) {
        if (c.empty()) continue;
        if (it == p.end() || *it != c) return false;
        ++it;
    }
    return true;
}

// Creates `dir` and its missing parents; an existing one must be a real
// folder owned by us. Then its mode is made exactly 0700.
Status make_private_dir(const fs::path& dir) {
    if (auto ok = hy::platform::ensure_private_folder(dir); !ok) {
        const auto& e = ok.error();
        IoErrorKind kind = e.code != 0 ? IoError::kind_of_errno(e.code) : IoErrorKind::PermissionDenied;
        return Err(io_error(kind, e.describe()));
    }
    return set_permissions(dir, 0700);
}

std::mutex g_asset_mu;
std::map<std::string, std::vector<unsigned char>>& assets() {
    static std::map<std::string, std::vector<unsigned char>> m;
    return m;
}

}  // namespace

uid_t uid() { return getuid(); }

const fs::path& korrin_tmp_dir() {
    static const fs::path p = fs::path("/tmp") / ("hy-loom-" + std::to_string(uid()));
    return p;
}

fs::path socket_dir_from_env(const fs::path& runtime_root) {
    auto base = env_unicode("HY_LOOM_SOCKET_DIR");
    if (!base) base = env_unicode("KORRIN_SOCKET_DIR");
    return (base ? fs::path(*base) : runtime_root) / CLIENT_SERVER_CONTRACT_DIR;
}

const fs::path& korrin_sock_dir() {
    static const fs::path p = socket_dir_from_env(korrin_tmp_dir());
    return p;
}

const fs::path& webserver_socket_path() {
    static const fs::path p = korrin_sock_dir() / "web_server_bus";
    return p;
}

const fs::path& korrin_tmp_log_root() {
    static const fs::path p = korrin_tmp_dir() / "hy-loom-log";
    return p;
}

const fs::path& korrin_tmp_log_dir() {
    static const fs::path p = korrin_tmp_log_root() / log_folder_name_from_args(process_args(), getpid());
    return p;
}

const fs::path& korrin_tmp_log_file() {
    static const fs::path p = korrin_tmp_log_dir() / "hy-loom.log";
    return p;
}

std::string log_folder_name_from_args(const std::vector<std::string>& args, pid_t pid) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::optional<std::string> socket;
        if (args[i] == "--server") {
            if (i + 1 < args.size()) socket = args[i + 1];
        } else if (is_valid_utf8(args[i]) && args[i].starts_with("--server=")) {
            socket = args[i].substr(9);
        }
        if (!socket) continue;
        fs::path p(*socket);
        // A trailing slash or a last component of "." or ".." names no session.
        if (!p.has_filename()) continue;
        std::string name = p.filename().string();
        if (name == "." || name == "..") continue;
        return name;
    }
    return "client-" + std::to_string(pid);
}

void set_process_args(std::vector<std::string> args) {
    std::lock_guard lock(g_args_mu);
    g_args = std::move(args);
}

std::optional<ProjectDirs> project_dirs_for(std::string_view, std::string_view, std::string_view application) {
    std::string app(application);
    for (char& c : app) {
        if (c == ' ') c = '-';
    }
    auto dirs = hy::platform::app_dirs(app);
    if (!dirs) return std::nullopt;
    return ProjectDirs{dirs->cache, dirs->config, dirs->data, dirs->config, dirs->state};
}

const std::optional<ProjectDirs>& korrin_proj_dir() {
    static const std::optional<ProjectDirs> d = project_dirs_for("io", "brasswick", "hy-loom");
    return d;
}

const fs::path& korrin_cache_dir() {
    // Without a home folder the cache falls back under the private runtime root.
    static const fs::path p = korrin_proj_dir() ? korrin_proj_dir()->cache : korrin_tmp_dir() / "cache";
    return p;
}

const fs::path& korrin_session_cache_dir() {
    static const fs::path p = [] {
        uuid_t id;
        uuid_generate_random(id);
        char text[37];
        uuid_unparse_lower(id, text);
        return korrin_cache_dir() / text;
    }();
    return p;
}

const fs::path& korrin_session_info_cache_dir() {
    static const fs::path p = korrin_cache_dir() / CLIENT_SERVER_CONTRACT_DIR / "session_info";
    return p;
}

const fs::path& korrin_plugin_permissions_cache() {
    static const fs::path p = korrin_cache_dir() / "permissions.kdl";
    return p;
}

const fs::path& korrin_seen_release_notes_cache_file() {
    static const fs::path p = korrin_cache_dir() / VERSION / "seen_release_notes";
    return p;
}

Status validate_session_name(std::string_view name) {
    if (name.empty()) return Err(Error::msg("invalid session name: the name is empty"));
    if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
        return Err(Error::msg("invalid session name " + debug_quote(name) + ": it must not contain '/' or NUL"));
    }
    if (name == "." || name == "..") {
        return Err(Error::msg("invalid session name " + debug_quote(name) + ": '.' and '..' are not names"));
    }
    return {};
}

Result<fs::path> session_info_folder_for_session(std::string_view session_name) {
    if (auto ok = validate_session_name(session_name); !ok) return Err(ok.error());
    return korrin_session_info_cache_dir() / std::string(session_name);
}

Result<fs::path> session_layout_cache_file_name(std::string_view session_name) {
    auto folder = session_info_folder_for_session(session_name);
    if (!folder) return Err(folder.error());
    return *folder / "session-layout.kdl";
}

Status set_permissions(const fs::path& path, mode_t mode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Err(os_error(errno));
    if (::chmod(path.c_str(), mode) != 0) return Err(os_error(errno));
    return {};
}

Status ensure_socket_runtime_dirs_in(const fs::path& socket_dir, const fs::path& runtime_root) {
    if (path_starts_with(socket_dir, runtime_root)) {
        if (auto ok = make_private_dir(runtime_root); !ok) return ok;
    }
    return make_private_dir(socket_dir);
}

const std::vector<std::string>& asset_keys() {
    static const std::vector<std::string> keys = {
        "plugins/compact-bar.wasm",    "plugins/status-bar.wasm",     "plugins/tab-bar.wasm",
        "plugins/ruvazur.wasm",        "plugins/session-manager.wasm", "plugins/configuration.wasm",
        "plugins/plugin-manager.wasm", "plugins/about.wasm",          "plugins/share.wasm",
        "plugins/multiple-select.wasm", "plugins/layout-manager.wasm", "plugins/link.wasm",
        "plugins/hy-tab-title.wasm",
    };
    return keys;
}

void register_asset(std::string key, std::vector<unsigned char> bytes) {
    std::lock_guard lock(g_asset_mu);
    assets()[std::move(key)] = std::move(bytes);
}

const std::map<std::string, std::vector<unsigned char>>& asset_map() {
    std::lock_guard lock(g_asset_mu);
    return assets();
}

Status copy_path_if_target_absent(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    auto st = fs::symlink_status(source, ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory) return {};
        return Err(os_error(ec.value()));
    }
    if (st.type() == fs::file_type::not_found) return {};
    if (fs::exists(target, ec)) return {};
    if (fs::is_symlink(st)) {
        return Err(io_error(IoErrorKind::InvalidInput, "refusing to migrate symlink " + source.string()));
    }
    if (fs::is_directory(st)) {
        fs::create_directories(target, ec);
        if (ec) return Err(os_error(ec.value()));
        fs::directory_iterator it(source, ec);
        if (ec) return Err(os_error(ec.value()));
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) return Err(os_error(ec.value()));
            if (auto ok = copy_path_if_target_absent(it->path(), target / it->path().filename()); !ok) return ok;
        }
        if (ec) return Err(os_error(ec.value()));
        return {};
    }
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) return Err(os_error(ec.value()));
    }
    fs::copy_file(source, target, fs::copy_options::none, ec);
    if (ec) return Err(os_error(ec.value()));
    return {};
}

void migrate_legacy_path(const fs::path& from, const fs::path& to) {
    if (auto ok = copy_path_if_target_absent(from, to); !ok) {
        log_at(LogLevel::Debug, "korrin_utils::consts",
               "Failed to migrate legacy hy-loom path " + debug_quote(from.string()) + " to " +
                   debug_quote(to.string()) + ": " + ok.error().display());
    }
}

void migrate_cased_path(const fs::path& from, const fs::path& to) {
    if (from == to) return;
    if (!from.has_parent_path() || !from.has_filename()) return;
    fs::path parent = from.parent_path();
    std::string last = from.filename().string();
    std::error_code ec;
    fs::directory_iterator it(parent, ec);
    if (ec) return;
    bool found = false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->path().filename().string() == last) {
            found = true;
            break;
        }
    }
    if (!found) return;
    std::error_code e1, e2;
    auto cf = fs::canonical(from, e1);
    auto ct = fs::canonical(to, e2);
    if (!e1 && !e2 && cf == ct) {
        fs::path tmp = parent / (to.filename().string() + ".case-migration");
        fs::rename(from, tmp, ec);
        if (!ec) fs::rename(tmp, to, ec);
        if (ec) {
            log_at(LogLevel::Debug, "korrin_utils::consts",
                   "Failed to normalize casing of " + debug_quote(from.string()) + " to " + debug_quote(to.string()) +
                       ": " + ec.message());
        }
        return;
    }
    migrate_legacy_path(from, to);
}

void run_start_migrations() {
    const auto& current = korrin_proj_dir();
    if (!current) return;
    auto cased = project_dirs_for("io", "Brasswick", "hy-loom");
    auto legacy = project_dirs_for("org", "Korrin Contributors", "Korrin");
    auto migrate_all = [&](const std::optional<ProjectDirs>& old, void (*fn)(const fs::path&, const fs::path&)) {
        if (!old) return;
        fn(old->config, current->config);
        fn(old->cache, current->cache);
        fn(old->data, current->data);
        if (old->state && current->state) fn(*old->state, *current->state);
    };
    migrate_all(cased, migrate_cased_path);
    migrate_all(legacy, migrate_legacy_path);
}

}  // namespace korrin
