#pragma once
// Start-up of the agent-facing endpoints: /mcp with its shared state, and
// the message-bus intake sharing the same bearer.

#include <filesystem>
#include <memory>
#include <optional>

#include <platform/environment.hpp>

#include "http/router.hpp"
#include "mcp/attach.hpp"

namespace hy::web::mcp {

// Reads the operator configuration and the environment once.
std::shared_ptr<const McpAttach> build_attach(const platform::EnvLookup& env, const std::filesystem::path& home,
                                              const std::optional<std::filesystem::path>& exe);
void mcp_routes(http::Router& router, std::shared_ptr<const McpAttach> attach);
// Both routes, as the hub mounts them.
void mount_agent_routes(http::Router& router, const std::filesystem::path& home);

}  // namespace hy::web::mcp
