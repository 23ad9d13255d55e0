#pragma once
// The one object behind the upstream tools: an MCP session per upstream,
// each upstream's tool list under the prefix "<name>_", cached, with a short
// down mark for an upstream that failed; tools/call routed back by prefix.
// It also carries run resolution and the pending-message decoration.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "http/message.hpp"
#include "mcp/call_failure.hpp"
#include "mcp_aggregator/bus_injection.hpp"
#include "mcp_aggregator/run_resolution.hpp"
#include "mcp_aggregator/upstream.hpp"

namespace hy::web::mcp {

using Json = nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

struct ToolCacheEntry {
    std::vector<Json> tools;
    SteadyClock::time_point fetched_at;
    bool reachable = false;
};

class Aggregator {
public:
    Aggregator(std::vector<UpstreamSpec> upstreams, std::optional<std::chrono::milliseconds> tools_cache_ttl,
               std::shared_ptr<UpstreamTransport> transport, std::shared_ptr<ProcessStarts> starts,
               std::shared_ptr<EnvelopeStore> store);

    const std::vector<UpstreamSpec>& upstreams() const { return upstreams_; }
    std::chrono::milliseconds tools_cache_ttl() const { return tools_cache_ttl_; }
    // For tests: a shorter down mark.
    void set_down_ttl(std::chrono::milliseconds ttl) { down_ttl_ = ttl; }

    std::variant<std::optional<std::string>, UpstreamFault> ensure_session(const UpstreamSpec& upstream);
    std::variant<std::vector<Json>, UpstreamFault> fetch_tools(const UpstreamSpec& upstream);
    std::vector<Json> list_remote();
    std::variant<Json, CallFailure> call(const std::string& name, const Json& arguments);
    std::variant<Json, UpstreamFault> call_upstream(const UpstreamSpec& upstream, const std::string& tool,
                                                    const Json& arguments);
    void clear_session(const std::string& name);
    void remember_down(const std::string& name);

    std::optional<std::string> resolve_run(const std::filesystem::path& root, const std::vector<http::Header>& headers) {
        return resolver_.resolve(root, headers);
    }
    void decorate_tools_reply(const std::filesystem::path& root, const std::optional<std::string>& run_id,
                              const Json& request, Json& response) {
        envelopes_.decorate(root, run_id, request, response);
    }

private:
    std::uint64_t take_id() { return next_id_.fetch_add(1); }

    std::vector<UpstreamSpec> upstreams_;
    std::chrono::milliseconds tools_cache_ttl_;
    std::chrono::milliseconds down_ttl_{5000};
    std::shared_ptr<UpstreamTransport> transport_;
    RunResolver resolver_;
    EnvelopeGate envelopes_;
    std::mutex cache_lock_;
    std::map<std::string, ToolCacheEntry> tool_cache_;
    std::mutex sessions_lock_;
    std::map<std::string, std::string> sessions_;
    std::atomic<std::uint64_t> next_id_{1};
};

}  // namespace hy::web::mcp
