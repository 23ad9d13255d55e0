#pragma once
// POST /api/settings: the settings form, checked and written to config.toml.

#include "http/router.hpp"

namespace hy::web::app {

http::Response save_settings_request(http::Request& req);
void settings_routes(http::Router& router);

}  // namespace hy::web::app
