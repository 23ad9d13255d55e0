#pragma once
// The state every request of /mcp shares: built once at start-up.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "mcp_aggregator/aggregator.hpp"
#include "mcp_bridge/bridge.hpp"
#include "bus/store_cli.hpp"

namespace hy::web::mcp {

struct McpAttach {
    std::string bearer;  // empty: none configured, every request refused
    std::filesystem::path home;
    std::filesystem::path control_plane;
    std::chrono::milliseconds keepalive{15'000};
    std::shared_ptr<Aggregator> aggregator;
    std::shared_ptr<StdioBridge> bridge;  // may be empty
    bus::CliTool bus_cli = bus::default_cli();
};

}  // namespace hy::web::mcp
