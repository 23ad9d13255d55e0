#pragma once
// What start-up settles once and every route reads.

#include <string>

#include <boost/asio/ip/tcp.hpp>

namespace hy::web::hub {

struct ServerOptions {
    std::string site_root;
    boost::asio::ip::tcp::endpoint bind;
};

}  // namespace hy::web::hub
