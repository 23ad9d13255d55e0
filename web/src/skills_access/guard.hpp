#pragma once
// Keeps the skill library, the settings save and the intent-search corpus
// to this machine: the peer must be local, the Host must name this machine
// on the site port, and a POST must come from the hub's own pages.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "http/message.hpp"

namespace hy::web::skills_access {

using Address = boost::asio::ip::address;

// Nothing when the peer is on this machine, else the refusal sentence.
std::optional<std::string> local_peer_access(const std::optional<Address>& peer, const Address& site);
// The value of a header sent exactly once as plain text.
std::optional<std::string> one_header(const std::vector<http::Header>& headers, std::string_view name);
bool same_origin(const std::vector<http::Header>& headers, std::string_view host);

// Paths the rule covers: the skill routes, the settings save and the
// intent-search endpoints.
bool guarded_path(std::string_view raw_path);
// The refusal for a guarded request that fails the rule; nothing otherwise.
std::optional<http::Response> refusal(const http::Request& req, const boost::asio::ip::tcp::endpoint& site);
std::optional<Address> peer_address(const http::Request& req);

}  // namespace hy::web::skills_access
