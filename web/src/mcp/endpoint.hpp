#pragma once
// The HTTP layer of /mcp: origin, protocol-version and bearer checks, the
// content type and body limit, batches, and the JSON or event framing.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/message.hpp"
#include "mcp/attach.hpp"

namespace hy::web::mcp {

inline constexpr std::size_t MCP_BODY_MAX = 65'536;

bool origin_allowed(const http::Request& req);
std::optional<std::string> presented_bearer(std::string_view value);
// Compares every byte up to the longer length, whatever differs first.
bool bearer_matches(std::string_view presented, std::string_view configured);
// The bearer check alone: none when the request may proceed.
std::optional<http::Response> check_bearer(const std::string& bearer, const http::Request& req);
std::optional<http::Response> reject(const std::string& bearer, const http::Request& req);
http::Response json_response(int status, const Json& value);
http::Response unauthorized();
http::Response one_sse(const Json& value);
// Content type application/json, any parameters and letter case.
bool json_content_type(const http::Request& req);

http::Response mcp_post(const McpAttach& attach, http::Request& req);
http::Response mcp_get(const McpAttach& attach, http::Request& req);

}  // namespace hy::web::mcp
