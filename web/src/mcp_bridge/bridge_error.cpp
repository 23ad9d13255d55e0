#include "mcp_bridge/bridge_error.hpp"

namespace hy::web::mcp {

namespace {
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;
}  // namespace

std::string rpc_message(const BridgeError& error) {
    return std::visit(Overload{
                          [](const BridgeRestarting& e) {
                              return "mcp bridge restarting (retry after " + std::to_string(e.retry_after_ms) + "ms)";
                          },
                          [](const BridgeTimeout&) { return std::string("mcp bridge timeout"); },
                          [](const BridgeChildExited& e) { return "mcp bridge child exited: " + e.reason; },
                          [](const BridgeProtocol& e) { return "mcp bridge protocol: " + e.reason; },
                          [](const BridgeSpawn& e) { return "mcp bridge spawn: " + e.reason; },
                          [](const BridgeRemote& e) { return e.message; },
                      },
                      error);
}

std::int32_t rpc_code(const BridgeError& error) {
    return std::visit(Overload{
                          [](const BridgeRestarting&) { return -32001; },
                          [](const BridgeTimeout&) { return -32002; },
                          [](const BridgeChildExited&) { return -32003; },
                          [](const BridgeProtocol&) { return -32003; },
                          [](const BridgeSpawn&) { return -32003; },
                          [](const BridgeRemote& e) { return e.code; },
                      },
                      error);
}

bool breaks_child(const BridgeError& error) {
    return std::holds_alternative<BridgeTimeout>(error) || std::holds_alternative<BridgeChildExited>(error) ||
           std::holds_alternative<BridgeProtocol>(error);
}

}  // namespace hy::web::mcp
