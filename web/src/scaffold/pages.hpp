#pragma once
// The studio's pages: the plan library (and the picker built from it) and
// the editor of one plan.

#include <filesystem>
#include <string>
#include <vector>

#include <scaffold/workspace.hpp>

#include "http/message.hpp"

namespace hy::web::scaffold {

struct ScaffoldPlanCard {
    hy::control::scaffold::ScaffoldPlanSummary plan;
    bool reviewable = false;
};

std::vector<ScaffoldPlanCard> plan_card_views(const std::filesystem::path& home,
                                              const std::vector<hy::control::scaffold::ScaffoldPlanSummary>& plans);
std::string render_plan_picker(const std::vector<ScaffoldPlanCard>& cards,
                               const std::vector<hy::control::scaffold::ScaffoldCatalogSkip>& skipped);

namespace api {
http::Response library(http::Request& req);
http::Response editor(http::Request& req);
}  // namespace api

// The Markdown view script of the editor.
std::string render_mode_script();

}  // namespace hy::web::scaffold
