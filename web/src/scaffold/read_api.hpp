#pragma once
// The scaffold JSON read endpoints and the portable export.

#include <optional>
#include <string>
#include <string_view>

#include "http/message.hpp"

namespace hy::web::scaffold::api {

http::Response plans(http::Request& req);
http::Response artifacts(http::Request& req);
http::Response changes(http::Request& req);
http::Response export_plan(http::Request& req);

// The first host path in a portable text: after "/Users/" or "/Volumes/"
// (macOS), then "/home/", "/root/" or `user_home` (this machine), up to the
// first white space or closing punctuation.
std::optional<std::string> find_host_path(std::string_view text, std::string_view user_home);

}  // namespace hy::web::scaffold::api
