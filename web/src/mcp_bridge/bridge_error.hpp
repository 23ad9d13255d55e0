#pragma once
// The errors of the stdio bridge and of its channel to the child.

#include <cstdint>
#include <string>
#include <variant>

namespace hy::web::mcp {

struct BridgeRestarting {
    std::uint64_t retry_after_ms = 0;
};
struct BridgeTimeout {};
struct BridgeChildExited {
    std::string reason;
};
struct BridgeProtocol {
    std::string reason;
};
struct BridgeSpawn {
    std::string reason;
};
struct BridgeRemote {
    std::int32_t code = -32000;
    std::string message;
};
using BridgeError =
    std::variant<BridgeRestarting, BridgeTimeout, BridgeChildExited, BridgeProtocol, BridgeSpawn, BridgeRemote>;

std::string rpc_message(const BridgeError& error);
std::int32_t rpc_code(const BridgeError& error);
// Whether the error shows the child is broken and must be torn down.
bool breaks_child(const BridgeError& error);

}  // namespace hy::web::mcp
