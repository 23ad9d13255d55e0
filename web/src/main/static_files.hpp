#pragma once
// Files under the site root for every path no route takes, with
// precompressed siblings chosen by Accept-Encoding; any other path gets the
// console's not-found document.

#include <optional>
#include <string>
#include <string_view>

#include "http/message.hpp"
#include "main/options.hpp"

namespace hy::web::hub {

enum class Coding { Identity, Gzip, Brotli };

// The preference order of the acceptable codings, best first; weights of 0
// and malformed entries drop out.
std::vector<Coding> acceptable_codings(std::string_view accept_encoding);

std::string_view media_type_for(std::string_view file_name);

http::Response static_file_fallback(const http::Request& req, const ServerOptions& options);

// The console's not-found answer for this request: its document with 404.
http::Response not_found_document(const http::Request& req, const ServerOptions& options);

}  // namespace hy::web::hub
