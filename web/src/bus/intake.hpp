#pragma once
// POST /api/bus/messages: a local client holding the operator bearer posts
// one envelope, answered by the store's receipt.

#include <string>

#include "bus/store_cli.hpp"
#include "http/message.hpp"
#include "http/router.hpp"

namespace hy::web::bus {

struct BusAttach {
    std::string bearer;
    CliTool cli = default_cli();
};

http::Response post_message(const BusAttach& attach, http::Request& req);
void bus_routes(http::Router& router, BusAttach attach);

}  // namespace hy::web::bus
