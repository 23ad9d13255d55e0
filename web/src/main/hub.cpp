#include "main/hub.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include <platform/environment.hpp>
#include <reader/control_plane.hpp>

#include "app/console.hpp"
#include "control/api.hpp"
#include "http/server.hpp"
#include "main/cli.hpp"
#include "main/collector.hpp"
#include "main/static_files.hpp"
#include "mcp/routes.hpp"
#include "app/settings_routes.hpp"
#include "skills_access/guard.hpp"
#include "skills/save.hpp"
#include "tools/orvane.hpp"
#include "tools/cartolin.hpp"
#include "scaffold/routes.hpp"

namespace hy::web::hub {

namespace fs = std::filesystem;
using http::Request;
using http::Response;

namespace {

std::optional<fs::path> executable_dir() {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) return std::nullopt;
    return exe.parent_path();
}

Response favicon(Request&) {
    Response r;
    r.status = 204;
    return r;
}

}  // namespace

http::Router build_router(const ServerOptions& options) {
    http::Router router;
    for (const auto& path : app::console_router_paths()) {
        router.get(path, [&options](Request& req) {
            return Response::text(200, app::shell(req, options), "text/html; charset=utf-8");
        });
    }
    router.get("/favicon.ico", favicon);
    auto [poll_ms, keepalive_ms] = sse_pace_ms(platform::process_env);
    control::SsePace pace{std::chrono::milliseconds(poll_ms), std::chrono::milliseconds(keepalive_ms)};
    control::control_routes_with(router, hy::control::reader::halcyra_home(), pace);
    mcp::mount_agent_routes(router, hy::control::reader::halcyra_home());
    app::settings_routes(router);
    skills::skill_routes(router);
    tools::api::orvane_routes(router, options.bind.address());
    tools::api::cartolin_routes(router, options.bind.address(), hy::control::reader::halcyra_home());
    scaffold::add_studio_routes(router);
    router.set_fallback([&options](Request& req) { return static_file_fallback(req, options); });
    return router;
}

int run(const std::vector<std::string>& args) {
    auto check = check_args(args);
    if (check.exit) {
        std::fputs(check.out.c_str(), stdout);
        std::fputs(check.err.c_str(), stderr);
        return check.status;
    }
    auto env = platform::process_env;
    ServerOptions options;
    options.site_root = choose_site_root(env, executable_dir());
    auto bind = choose_bind(args, env);
    if (bind.warning) std::fputs(bind.warning->c_str(), stderr);
    options.bind = bind.endpoint;

    http::Router router = build_router(options);

    std::uint64_t interval = collect_interval_seconds(env);
    if (interval > 0) spawn_local_usage_collector(hy::control::reader::halcyra_home() / "control_plane", interval);

    std::string error;
    auto listener = http::Listener::bind(options.bind, error);
    if (!listener) {
        std::fprintf(stderr, "hy-server: bind site_addr %s: %s\n", endpoint_text(options.bind).c_str(), error.c_str());
        return 1;
    }
    auto hosts = http::allowed_hosts(listener->local_endpoint());
    auto site = listener->local_endpoint();
    router.set_guard([hosts, site](const Request& req) -> std::optional<Response> {
        if (auto refused = http::check_host_and_origin(req, hosts)) return refused;
        return skills_access::refusal(req, site);
    });
    // Written once the socket is bound, with the port actually taken.
    std::printf("listening on http://%s\n", endpoint_text(listener->local_endpoint()).c_str());
    std::fflush(stdout);
    listener->serve(router, http::Limits{});
    return 1;
}

}  // namespace hy::web::hub
