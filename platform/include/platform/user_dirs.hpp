#pragma once
// Per-user folders. On Linux they follow the XDG base-directory rules: a
// variable counts only when set to an absolute path, else the default under
// the home folder is used.

#include <filesystem>
#include <string_view>

#include "platform/environment.hpp"
#include "platform/error.hpp"

namespace hy::platform {

struct UserDirs {
    std::filesystem::path home;
    std::filesystem::path cache;   // XDG_CACHE_HOME or ~/.cache
    std::filesystem::path config;  // XDG_CONFIG_HOME or ~/.config
    std::filesystem::path data;    // XDG_DATA_HOME or ~/.local/share
    std::filesystem::path state;   // XDG_STATE_HOME or ~/.local/state
};

// One application's folders: the user folders with the application's name
// appended ("halcyra" gives ~/.config/halcyra and so on).
struct AppDirs {
    std::filesystem::path cache;
    std::filesystem::path config;
    std::filesystem::path data;
    std::filesystem::path state;
};

// The home folder: HOME when absolute, else the password database.
Result<std::filesystem::path> home_dir(const EnvLookup& env = process_env);
Result<UserDirs> user_dirs(const EnvLookup& env = process_env);
// `app_name` must be one plain path component.
Result<AppDirs> app_dirs(std::string_view app_name, const EnvLookup& env = process_env);

// Creates `path` (and missing parents) with mode 0700 for the last folder.
// An existing entry is accepted only when it is a real folder (not a
// symbolic link) owned by this user; group or other access on it is removed.
Status ensure_private_folder(const std::filesystem::path& path);

}  // namespace hy::platform
