#pragma once
// How plans are named and ordered wherever the hub shows them.

#include <string>
#include <string_view>
#include <vector>

#include <scaffold/workspace.hpp>

namespace hy::web::scaffold {

struct ProjectShelfGroup {
    std::string org;
    std::string repo;
    std::string latest_day;
    std::vector<hy::control::scaffold::ScaffoldPlanSummary> plans;
};

// Whether the plan's folder sits at its canonical place under artifacts/.
bool canonical_plan_display(const hy::control::scaffold::ScaffoldPlanSummary& summary);
std::string humanize_plan_id(std::string_view plan_id);
// A day folder name as the pages show it: "2026_0606" as "2026 · 0606".
std::string shown_day(std::string_view day);
// Plans grouped by organisation and repository, newest shelf first.
std::vector<ProjectShelfGroup> project_shelf(const std::vector<hy::control::scaffold::ScaffoldPlanSummary>& plans);

}  // namespace hy::web::scaffold
