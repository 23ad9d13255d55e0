#include "mcp/routes.hpp"

#include <unistd.h>

#include "bus/intake.hpp"
#include "mcp/endpoint.hpp"
#include "mcp/operator_config.hpp"
#include "mcp_aggregator/http_transport.hpp"

namespace hy::web::mcp {

std::shared_ptr<const McpAttach> build_attach(const platform::EnvLookup& env, const std::filesystem::path& home,
                                              const std::optional<std::filesystem::path>& exe) {
    auto upstream = load_upstream_config(env);
    auto aggregator = std::make_shared<Aggregator>(upstream.upstreams, upstream.tools_cache_ttl,
                                                   std::make_shared<HttpTransport>(), std::make_shared<SysinfoStarts>(),
                                                   std::make_shared<CliEnvelopeStore>());
    auto attach = std::make_shared<McpAttach>();
    attach->home = home;
    attach->control_plane = home / "control_plane";
    attach->bearer = configured_bearer(env);
    install_terminate_handler();
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    attach->bridge = std::make_shared<StdioBridge>(bridge_launch(env, ec ? std::nullopt : std::optional(cwd), exe));
    attach->aggregator = std::move(aggregator);
    return attach;
}

void mcp_routes(http::Router& router, std::shared_ptr<const McpAttach> attach) {
    router.get("/mcp", [attach](http::Request& req) { return mcp_get(*attach, req); });
    router.post("/mcp", [attach](http::Request& req) { return mcp_post(*attach, req); });
}

void mount_agent_routes(http::Router& router, const std::filesystem::path& home) {
    std::optional<std::filesystem::path> exe;
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) exe = self;
    mcp_routes(router, build_attach(platform::process_env, home, exe));
    bus::bus_routes(router, bus::BusAttach{configured_bearer(platform::process_env)});
}

}  // namespace hy::web::mcp
