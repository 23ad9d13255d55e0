#pragma once
// The studio's routes on the hub's router.

#include "http/router.hpp"

namespace hy::web::scaffold {

void add_studio_routes(http::Router& router);

}  // namespace hy::web::scaffold
