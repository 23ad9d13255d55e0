#pragma once
// The listening socket and the connections behind it: one thread per
// connection, HTTP/1.1 with keep-alive, every read and write under a
// deadline, header and body sizes capped, and a bound on open connections.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "http/router.hpp"

namespace hy::web::http {

struct Limits {
    std::size_t max_connections = 256;
    std::uint32_t header_limit = 16 * 1024;
    std::uint64_t body_limit = 1024 * 1024;
    // From the first wait for a request until its last byte.
    std::chrono::milliseconds request_timeout{10000};
    // How long an idle keep-alive connection is kept.
    std::chrono::milliseconds idle_timeout{15000};
    std::chrono::milliseconds write_timeout{30000};
};

// The Host values a request may carry: the bound address and, for a
// loopback bind, the loopback names with the same port.
std::vector<std::string> allowed_hosts(const boost::asio::ip::tcp::endpoint& bound);

// Refuses a foreign Host (so a rebinding DNS name reads nothing) and a
// state-changing request from a foreign Origin.
std::optional<Response> check_host_and_origin(const Request& req, const std::vector<std::string>& hosts);

class Listener {
public:
    // Binds with address reuse and a backlog of 128; an error text on failure.
    static std::unique_ptr<Listener> bind(const boost::asio::ip::tcp::endpoint& ep, std::string& error);
    ~Listener();

    boost::asio::ip::tcp::endpoint local_endpoint() const { return local_; }
    // Accepts forever, each connection on its own thread.
    void serve(const Router& router, Limits limits);

private:
    int fd_ = -1;
    boost::asio::ip::tcp::endpoint local_;
};

}  // namespace hy::web::http
