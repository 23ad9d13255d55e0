#pragma once
// The streamable-HTTP form of MCP towards an upstream: one POST per message,
// answered by a JSON body or by a server-sent-event body whose first JSON
// data line is the answer. Keeps no state of its own.

#include <optional>
#include <string_view>

#include "mcp_aggregator/upstream.hpp"

namespace hy::web::mcp {

inline constexpr std::size_t UPSTREAM_BODY_MAX = 8 * 1024 * 1024;

class HttpTransport : public UpstreamTransport {
public:
    HttpTransport();
    ExchangeResult exchange(const UpstreamSpec& upstream, const std::optional<std::string>& session,
                            const nlohmann::json& message) override;
};

// The first "data:" line of an event-stream text that parses as JSON.
// With `want_id`, only a message carrying that id is the answer: a
// notification or a request of the upstream's own that comes first is not.
std::optional<nlohmann::json> first_sse_json(std::string_view text, const nlohmann::json* want_id = nullptr);

}  // namespace hy::web::mcp
