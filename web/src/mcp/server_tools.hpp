#pragma once
// The endpoint's own tools hy_ping and hy_run_status, the shape of a tool
// result, and the run header stamped on answers.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "http/message.hpp"
#include "mcp/call_failure.hpp"

namespace hy::web::mcp {

using Json = nlohmann::json;
using ToolOutcome = std::variant<Json, CallFailure>;

Json tool_ok(const std::string& text, Json structured);
ToolOutcome ping_call(const Json& arguments);
ToolOutcome run_status_call(const std::filesystem::path& control_plane, const Json& arguments);
http::Response stamp_run(http::Response response, const std::optional<std::string>& run_id);

}  // namespace hy::web::mcp
