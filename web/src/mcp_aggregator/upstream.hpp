#pragma once
// One HTTP upstream of the MCP endpoint and the single operation the
// aggregator needs of a transport to it.

#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace hy::web::mcp {

struct UpstreamSpec {
    std::string name;
    std::string url;
    std::chrono::milliseconds timeout{800};
};

enum class UpstreamFault : std::uint8_t { Timeout = 0, Unreachable = 1, BadResponse = 2 };
const char* fault_reason(UpstreamFault fault);

struct UpstreamExchange {
    std::optional<std::string> session_id;
    nlohmann::json reply;  // null when the upstream answered without a body
};

using ExchangeResult = std::variant<UpstreamExchange, UpstreamFault>;

class UpstreamTransport {
public:
    virtual ~UpstreamTransport() = default;
    virtual ExchangeResult exchange(const UpstreamSpec& upstream, const std::optional<std::string>& session,
                                    const nlohmann::json& message) = 0;
};

}  // namespace hy::web::mcp
