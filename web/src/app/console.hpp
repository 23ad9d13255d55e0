#pragma once
// The console's page router: the route table of its pages, the per-render
// context pages read their parameters from and declare their head in, and
// the shell document every page is rendered into.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.hpp"
#include "main/options.hpp"

namespace hy::web::app {

using ParamMap = std::map<std::string, std::vector<std::string>, std::less<>>;

struct RenderContext {
    std::string path;  // raw request path
    ParamMap params;   // route parameters, decoded
    ParamMap query;    // query pairs, form-decoded
    std::string head;  // title, meta and link elements the page declared

    std::string_view param(std::string_view name) const;
    std::string_view query_value(std::string_view name) const;
    void title(std::string_view text);
    void meta(std::string_view name, std::string_view content);
    void raw_head(std::string_view markup);
};

// A page component: declares its head, returns its body markup.
using PageFn = std::string (*)(RenderContext&);

struct ConsoleRoute {
    std::string_view pattern;  // "/projects/:org/:repo"
    PageFn page;
};

const std::vector<ConsoleRoute>& console_routes();
// The route patterns in the HTTP router's form ("/projects/{org}/{repo}").
std::vector<std::string> console_router_paths();

struct ConsoleMatch {
    PageFn page;
    ParamMap params;
};
// First route in table order that matches the whole path (one trailing "/"
// allowed); nothing when none does.
std::optional<ConsoleMatch> match_console_path(std::string_view path);

// The whole document for this request's path and query.
std::string shell(const http::Request& req, const hub::ServerOptions& options);

// The report-names island: compact JSON array with "<" as "\u003c".
std::string report_names_island(const std::vector<std::string>& names);

std::string NotFoundPage(RenderContext& ctx);

}  // namespace hy::web::app
