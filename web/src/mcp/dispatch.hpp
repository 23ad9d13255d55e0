#pragma once
// One JSON-RPC message of /mcp to at most one response: the envelope
// checks, initialize and ping, the tool catalogue, and the routing of
// tools/call to the own tools, the stdio bridge or an upstream.

#include <optional>

#include <nlohmann/json.hpp>

#include "mcp/attach.hpp"
#include "mcp/call_failure.hpp"

namespace hy::web::mcp {

using Json = nlohmann::json;

Json id_of(const Json& message);
Json rpc_ok(Json id, Json result);
Json rpc_err(Json id, int code, const std::string& message);
Json into_rpc(const CallFailure& failure, Json id);
Json initialize_result(const Json& params, bool has_bridge);

// The catalogue: own tools, then the bridge's "hy_" tools, then the upstreams'.
std::variant<Json, CallFailure> tools_list(const McpAttach& attach);
std::vector<Json> own_tool_definitions();

std::optional<Json> handle_message(const McpAttach& attach, const Json& message);

}  // namespace hy::web::mcp
