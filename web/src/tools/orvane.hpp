#pragma once
// The intent-search endpoints: `orvane search` run on this host, its hits
// reshaped, and the documents the hits point to served from the corpus's
// extracts folder only.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>
#include <platform/environment.hpp>

#include "http/router.hpp"

namespace hy::web::tools::api {

namespace fs = std::filesystem;

http::Response json_error(int status, const std::string& text);
std::optional<std::string> valid_project(std::string_view text);
std::optional<fs::path> orvane_home(const platform::EnvLookup& env);
std::string truncate_chars(std::string_view text, std::size_t n);
// The last non-blank line of a tool's standard error, trimmed and cut to 240
// characters; `fallback` when there is none.
std::string last_error_line(const std::string& stderr_bytes, const char* fallback);
nlohmann::json project_search_items(const nlohmann::json& answer, const fs::path& extracts);
std::optional<fs::path> authorize_reference_path(std::string_view path, const fs::path& extracts);
// Seconds from the variable, fractions allowed; the default when unset,
// unparsable, not positive or not finite; huge values are held at a day.
std::chrono::milliseconds timeout_from(const platform::EnvLookup& env, std::string_view name, std::chrono::milliseconds fallback);

http::Response orvane_search(const http::Request& req, const boost::asio::ip::address& site,
                             const platform::EnvLookup& env = platform::process_env);
http::Response orvane_reference(const http::Request& req, const boost::asio::ip::address& site,
                                const platform::EnvLookup& env = platform::process_env);
void orvane_routes(http::Router& router, const boost::asio::ip::address& site);

}  // namespace hy::web::tools::api
