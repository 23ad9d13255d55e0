#pragma once
// hy-server's command line and the start-up values read from the
// environment: help and version, the bind address with its fallback, the
// static site root, the collector interval and the event-stream pacing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <platform/environment.hpp>

namespace hy::web::hub {

inline constexpr std::string_view VERSION = "4.5.4+g9af7de19";
inline constexpr std::string_view DEFAULT_ADDR = "127.0.0.1:3024";
// Older deployments named the bind address with this variable.
inline constexpr std::string_view LEGACY_ADDR_VAR = "HY_SITE_ADDR";

std::string help_text();
std::string version_line();

// What the argument check decided: go on, or end with this status after
// writing these texts.
struct ArgCheck {
    bool exit = false;
    int status = 0;
    std::string out;
    std::string err;
};
ArgCheck check_args(const std::vector<std::string>& args);

// The bind-address text from the command line, else the environment, else
// the default.
std::string address_text(const std::vector<std::string>& args, const platform::EnvLookup& env);

// "a.b.c.d:port" or "[v6]:port"; host names are not resolved.
std::optional<boost::asio::ip::tcp::endpoint> parse_socket_addr(std::string_view text);

// The address to bind and, when the text was refused, the message to write.
struct BindChoice {
    boost::asio::ip::tcp::endpoint endpoint;
    std::optional<std::string> warning;
};
BindChoice choose_bind(const std::vector<std::string>& args, const platform::EnvLookup& env);

// The endpoint's usual text: "1.2.3.4:80" or "[::1]:80".
std::string endpoint_text(const boost::asio::ip::tcp::endpoint& ep);

// Site root: `HY_SERVER_SITE_ROOT`, else the first existing candidate
// beside the executable or under the user's data folder, else "target/site".
std::string choose_site_root(const platform::EnvLookup& env, const std::optional<std::filesystem::path>& exe_dir);

// Seconds between usage collections; 0 turns the collector off.
std::uint64_t collect_interval_seconds(const platform::EnvLookup& env);

// A positive whole number of milliseconds from the variable, else the default.
std::uint64_t env_ms(const platform::EnvLookup& env, std::string_view name, std::uint64_t fallback);

// The event stream's poll and keep-alive intervals in milliseconds, kept
// within sane bounds (a poll of 10 ms to 1 min, a keep-alive of 10 ms to
// 1 h) so a setting can neither spin the stream nor silence it for days.
std::pair<std::uint64_t, std::uint64_t> sse_pace_ms(const platform::EnvLookup& env);

// An unsigned decimal with an optional leading "+"; nothing else allowed.
std::optional<std::uint64_t> parse_u64_plus(std::string_view s);

}  // namespace hy::web::hub
