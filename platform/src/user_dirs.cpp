#include "platform/user_dirs.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/unique_fd.hpp"

namespace hy::platform {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> absolute_var(const EnvLookup& env, std::string_view name) {
    auto value = env(name);
    if (!value || value->empty()) return std::nullopt;
    fs::path p(*value);
    // Relative values are invalid by the XDG rules and must be ignored.
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

fs::path xdg_or(const EnvLookup& env, std::string_view name, const fs::path& fallback) {
    if (auto p = absolute_var(env, name)) return *p;
    return fallback;
}

}  // namespace

Result<fs::path> home_dir(const EnvLookup& env) {
    if (auto p = absolute_var(env, "HOME")) return *p;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd pw{};
    struct passwd* found = nullptr;
    int rc = ::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found);
    if (rc != 0 || !found || !pw.pw_dir || pw.pw_dir[0] != '/') {
        Error e{ErrorKind::NotFound,
                "cannot find the home folder: HOME is not an absolute path and the user "
                "database has no entry for uid " + std::to_string(::geteuid())};
        return e;
    }
    return fs::path(pw.pw_dir);
}

Result<UserDirs> user_dirs(const EnvLookup& env) {
    auto home = home_dir(env);
    if (!home) return std::move(home).error();
    UserDirs d;
    d.home = *home;
    d.cache = xdg_or(env, "XDG_CACHE_HOME", d.home / ".cache");
    d.config = xdg_or(env, "XDG_CONFIG_HOME", d.home / ".config");
    d.data = xdg_or(env, "XDG_DATA_HOME", d.home / ".local" / "share");
    d.state = xdg_or(env, "XDG_STATE_HOME", d.home / ".local" / "state");
    return d;
}

Result<AppDirs> app_dirs(std::string_view app_name, const EnvLookup& env) {
    if (app_name.empty() || app_name == "." || app_name == ".." ||
        app_name.find('/') != std::string_view::npos || app_name.find('\0') != std::string_view::npos) {
        Error e{ErrorKind::InvalidArgument,
                "application name '" + std::string(app_name) + "' is not a plain folder name"};
        return e;
    }
    auto dirs = user_dirs(env);
    if (!dirs) return std::move(dirs).error();
    return AppDirs{dirs->cache / app_name, dirs->config / app_name, dirs->data / app_name,
                   dirs->state / app_name};
}

Status ensure_private_folder(const fs::path& path) {
    if (path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) return system_error("create folder " + path.parent_path().string(), ec.value());
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return system_error("create folder " + path.string(), errno);

    // Inspect through a descriptor opened without following links, so the
    // checks and the chmod apply to the very folder that was checked.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        int err = errno;
        struct stat st{};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            Error e{ErrorKind::Unsafe, path.string() + " is a symbolic link, not a private folder"};
            return e;
        }
        if (err == ENOTDIR) {
            Error e{ErrorKind::Unsafe, path.string() + " exists and is not a folder"};
            return e;
        }
        return system_error("open folder " + path.string(), err);
    }
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return system_error("stat " + path.string(), errno);
    if (st.st_uid != ::geteuid()) {
        Error e{ErrorKind::Unsafe, path.string() + " is owned by uid " + std::to_string(st.st_uid) +
                                       ", not by this user (uid " + std::to_string(::geteuid()) + ")"};
        return e;
    }
    if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0)
        return system_error("restrict access to " + path.string(), errno);
    return {};
}

}  // namespace hy::platform
