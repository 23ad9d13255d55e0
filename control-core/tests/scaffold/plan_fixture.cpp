#include "plan_fixture.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace scaffold_test {

namespace fs = std::filesystem;

namespace {
hy::platform::TempFolder make_home() {
    auto folder = hy::platform::TempFolder::create("hy-scaffold");
    if (!folder) throw std::runtime_error(folder.error().describe());
    return std::move(folder).value();
}
}  // namespace

PlanHome::PlanHome() : folder_(make_home()) {}

fs::path PlanHome::day_root(const std::string& org, const std::string& repo, const std::string& day) const {
    return home() / "artifacts" / org / repo / day;
}

fs::path PlanHome::add_valid_plan(const std::string& folder_name, const std::string& org, const std::string& repo,
                                  const std::string& day) const {
    fs::path plan = day_root(org, repo, day) / "plans" / folder_name;
    fs::create_directories(plan);
    fs::copy(fs::path(HY_TEST_FIXTURES) / "scaffold" / "valid-plan", plan, fs::copy_options::recursive);
    return plan;
}

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string manifest_json(const std::string& plan_id, const std::string& artifacts, const std::string& org,
                          const std::string& repo, const std::string& day, const std::string& version) {
    return "{\"schema_version\":\"" + version + "\",\"plan_id\":\"" + plan_id + "\",\"org\":\"" + org +
           "\",\"repo\":\"" + repo + "\",\"day\":\"" + day + "\",\"artifacts\":" + artifacts + "}";
}

std::string frontmatter(const std::string& role) {
    return "---\nplan_id: p1\nsession_id: s1\nrole: " + role +
           "\nagent: operator\ndate: 2026-03-10\nproject: app\n---\n";
}

}  // namespace scaffold_test
