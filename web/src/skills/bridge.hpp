#pragma once
// The runtime's local skill owner, asked through a short-lived child: the
// selected runtime generation's own interpreter runs a fixed bootstrap
// program that reads one JSON request and writes one JSON reply line.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>
#include <platform/environment.hpp>

namespace hy::web::skills_bridge {

using Json = nlohmann::json;

enum class BridgeError { Invalid, Conflict, Unavailable, Unconfirmed };

inline constexpr std::size_t REQUEST_MAX = 1'048'576;
inline constexpr std::size_t REPLY_MAX = 2'097'152;

struct Request {
    std::string op;  // "read" or "save"
    std::string name;
    std::optional<std::string> text;
    std::optional<std::string> revision;
};

std::string serialize(const Request& request);
std::variant<Json, BridgeError> invoke(const Request& request, const platform::EnvLookup& env = platform::process_env);
std::variant<Json, BridgeError> response(std::string_view bytes, bool exit_ok);
std::string sha256(std::string_view bytes);

extern const char* const BOOTSTRAP;

}  // namespace hy::web::skills_bridge
