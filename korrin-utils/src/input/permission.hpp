// The cache of permissions the user granted to plugins ("permissions.kdl").
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/permissions.hpp"
#include "input/config_error.hpp"

namespace korrin {

struct PermissionCache {
    std::filesystem::path path;
    std::unordered_map<std::string, std::vector<PermissionType>> granted;

    // Never fails: an unreadable file is logged and gives an empty cache, an
    // unparsable one gives an empty cache silently.
    static PermissionCache from_path_or_default(const std::optional<std::filesystem::path>& path);
    static ConfigResult<std::unordered_map<std::string, std::vector<PermissionType>>> from_string(std::string_view text);

    void record(std::string key, std::vector<PermissionType> permissions);
    // The whole cache as its document text.
    std::string to_string() const;
    // Written durably, readable by the user only; on failure the previous
    // file stays as it was.
    Status save() const;
};

}  // namespace korrin
