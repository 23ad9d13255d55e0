#pragma once
// What every studio page and scaffold endpoint shares: the plan named by a
// request, the answer for a plan-store error, text escapes for pages and
// links, the redirect that ends a form mutation, and the empty page.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <scaffold/scaffold_error.hpp>
#include <scaffold/workspace.hpp>

#include "http/message.hpp"

namespace hy::web::scaffold {

namespace store = hy::control::scaffold;

struct ScaffoldQuery {
    std::optional<std::string> org;
    std::optional<std::string> repo;
    std::optional<std::string> day;
    std::optional<std::string> plan_id;
    std::optional<std::string> repo_root;
};

// The query of a request, or the 400 answer for a key given twice.
std::variant<ScaffoldQuery, http::Response> extract_query(const http::Request& req);

store::ScaffoldResult<store::ScaffoldWorkspace> load_workspace(const ScaffoldQuery& query);

int scaffold_error_status(const store::ScaffoldError& error);
http::Response scaffold_error_response(const store::ScaffoldError& error);

std::string escape_html(std::string_view text);
// escape_html, then double quotes as &quot;: for double-quoted attributes.
std::string escape_attr(std::string_view text);
std::string url_component(std::string_view text);
std::string hidden_context(const store::ScaffoldWorkspace& workspace, const store::ScaffoldArtifact& artifact);

// The 303 back to the editor of the plan; an error also goes to standard
// error as one line.
http::Response redirect_after_mutation(std::string_view org, std::string_view repo, std::string_view day,
                                       std::string_view plan_id, const store::ScaffoldStatus& outcome);

// The editor link of a plan.
std::string editor_href(std::string_view org, std::string_view repo, std::string_view day, std::string_view plan_id);

std::string render_empty(std::string_view message);

extern const std::string_view SCAFFOLD_STUDIO_CSS;

}  // namespace hy::web::scaffold
