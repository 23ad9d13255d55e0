#pragma once
// The operator configuration as the MCP endpoint reads it: the `[mcp]` and
// `[mcp.upstream.NAME]` tables of the product's config.toml through a small
// line reader of its own, the bearer, and the bridge's launch settings from
// the environment. Nothing here fails: a bad setting falls back to its default.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <platform/environment.hpp>

#include "mcp_aggregator/upstream.hpp"

namespace hy::web::mcp {

namespace fs = std::filesystem;
using platform::EnvLookup;

inline constexpr std::size_t OPERATOR_CONFIG_MAX = 262'144;

// Length of the Unicode white-space character at the start of `s`, or 0.
std::size_t unicode_space_at(std::string_view s);
// Unicode white space removed at both ends.
std::string_view unicode_trim(std::string_view s);

// `$XDG_CONFIG_HOME/halcyra/config.toml`, else `$HOME/.config/halcyra/config.toml`.
std::optional<fs::path> operator_config_path(const EnvLookup& env);

// The file's text when it is a regular file (a link is refused), at most
// 256 KiB and valid UTF-8.
std::optional<std::string> read_operator_config(const fs::path& path);

struct ConfigLine {
    bool header = false;
    std::string name;   // header text between the brackets, or the key
    std::string value;  // key lines only
};
std::vector<ConfigLine> config_lines(std::string_view text);

std::optional<std::string> parse_quoted(std::string_view value);
std::optional<std::uint64_t> parse_u64(std::string_view text);

std::string configured_bearer(const EnvLookup& env);

struct McpUpstreamConfig {
    std::vector<UpstreamSpec> upstreams;
    std::optional<std::chrono::milliseconds> tools_cache_ttl;
    bool declared = false;
};
// From the file's text (none: no file); the defaults apply when no upstream
// table was declared.
McpUpstreamConfig upstream_config_from(const std::optional<std::string>& text);
McpUpstreamConfig load_upstream_config(const EnvLookup& env);
std::vector<UpstreamSpec> default_upstreams();

std::chrono::milliseconds env_millis(const EnvLookup& env, std::string_view name, std::uint64_t default_ms);
std::optional<fs::path> executable_on_path(const std::optional<std::string>& path_text, std::string_view name);
std::optional<fs::path> find_checkout(const fs::path& start);
// The strings of a JSON array, or the error text.
std::variant<std::vector<std::string>, std::string> parse_args(const std::optional<std::string>& text);

struct BridgeCommand {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::optional<fs::path> cwd;
};

struct BridgeLaunch {
    std::optional<BridgeCommand> command;
    std::optional<std::string> config_error;
    std::chrono::milliseconds call_timeout{330'000};
    std::chrono::milliseconds backoff{200};
    std::chrono::milliseconds backoff_max{5'000};
};
// `cwd` and `exe` are the current folder and this program's path, when known.
BridgeLaunch bridge_launch(const EnvLookup& env, const std::optional<fs::path>& cwd,
                           const std::optional<fs::path>& exe);

}  // namespace hy::web::mcp
