// The session variables under their two names, and the configuration's
// environment block.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "result.hpp"

namespace korrin {

// (primary, alias), in their fixed order.
inline constexpr std::array<std::pair<const char*, const char*>, 6> ENV_PAIRS = {{
    {"HY_LOOM", "KORRIN"},
    {"HY_LOOM_SESSION_NAME", "KORRIN_SESSION_NAME"},
    {"HY_LOOM_SOCKET_DIR", "KORRIN_SOCKET_DIR"},
    {"HY_LOOM_PANE_ID", "KORRIN_PANE_ID"},
    {"HY_LOOM_AUTO_ATTACH", "KORRIN_AUTO_ATTACH"},
    {"HY_LOOM_AUTO_EXIT", "KORRIN_AUTO_EXIT"},
}};

// The value of `name`, else of `alias`; the second lookup's error otherwise.
Result<std::string, std::string> aliased_var(const char* name, const char* alias);
Result<std::string, std::string> get_session_name();
void set_session_name(const std::string& name);
void set_korrin(const std::string& value);
// Makes both names of each pair hold the same value, the primary winning.
void mirror_env_pairs();

struct EnvironmentVariables {
    std::unordered_map<std::string, std::string> env;

    EnvironmentVariables merge(const EnvironmentVariables& other) const;
    // Exports the block; names the system cannot hold are skipped.
    void set_vars() const;
    // Entries ordered by name.
    std::map<std::string, std::string> ordered() const { return {env.begin(), env.end()}; }

    friend bool operator==(const EnvironmentVariables&, const EnvironmentVariables&) = default;
};

}  // namespace korrin

#include "input/config_error.hpp"
#include "kdl/document.hpp"

namespace korrin {

// Reads the configuration's `env` node.
ConfigResult<EnvironmentVariables> environment_from_kdl(const hy::kdl::Node& node);

}  // namespace korrin
