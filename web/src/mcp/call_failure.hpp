#pragma once
// The failure of one tool call, turned into a JSON-RPC error by the dispatcher.

#include <string>
#include <variant>

#include "mcp_bridge/bridge_error.hpp"

namespace hy::web::mcp {

struct InvalidParams {
    std::string message;  // "invalid params", "unknown tool" or a message tool's text
};
struct UpstreamFailure {
    std::string upstream;
    std::string tool;    // as the client sent it, prefix included
    std::string reason;  // "timeout", "unreachable" or "bad_response"
};
using CallFailure = std::variant<InvalidParams, UpstreamFailure, BridgeError>;

}  // namespace hy::web::mcp
