#pragma once
// hy-server start-up: arguments, site root and bind address, the router of
// every page, API and static path, the usage collector, then serving.

#include <string>
#include <vector>

#include "http/router.hpp"
#include "main/options.hpp"

namespace hy::web::hub {

// The whole router for these options (the request guard is added once the
// bound address is known).
http::Router build_router(const ServerOptions& options);

// The program: returns the exit status.
int run(const std::vector<std::string>& args);

}  // namespace hy::web::hub
