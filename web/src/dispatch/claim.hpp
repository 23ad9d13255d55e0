#pragma once
// Claim intake: a claim from a local program that is not a web page, handed
// unchanged to the runtime's canonical claim writer.

#include <filesystem>
#include <string>
#include <variant>

#include "http/message.hpp"

namespace hy::web::dispatch {

http::Response receive_claim(http::Request& req);
http::Response error(int status, const std::string& message);
std::variant<std::filesystem::path, std::string> generation_python();

// Whether a peer address (text) is this machine's loopback.
bool loopback_peer(std::string_view peer);

}  // namespace hy::web::dispatch
