#pragma once
// The bus as three MCP tools: send, reply and status.

#include <string>
#include <variant>

#include "bus/store_cli.hpp"

namespace hy::web::bus {

// A tool result, or the dispatcher's failure text ("invalid params",
// "unknown tool") for arguments it must refuse as a JSON-RPC error.
std::variant<Json, std::string> call_message_tool(const CliTool& tool, const std::string& name, const Json& arguments);

Json tool_receipt(const Json& receipt);
Json tool_fail(const Fail& fail);

}  // namespace hy::web::bus
