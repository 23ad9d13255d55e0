#pragma once
// A product home in a temporary folder with plan trees copied from the
// fixtures or written by the test.

#include <filesystem>
#include <string>

#include "platform/temp_folder.hpp"

namespace scaffold_test {

class PlanHome {
public:
    PlanHome();
    const std::filesystem::path& home() const { return folder_.path(); }

    std::filesystem::path day_root(const std::string& org = "acme", const std::string& repo = "app",
                                   const std::string& day = "2026-03-10") const;
    // Copies the valid fixture plan to <day_root>/plans/<folder_name> and
    // returns the plan folder.
    std::filesystem::path add_valid_plan(const std::string& folder_name = "p1", const std::string& org = "acme",
                                         const std::string& repo = "app", const std::string& day = "2026-03-10") const;

private:
    hy::platform::TempFolder folder_;
};

void write_text(const std::filesystem::path& path, const std::string& text);
std::string read_text(const std::filesystem::path& path);
// A manifest text with the given identity and artifact array (JSON text).
std::string manifest_json(const std::string& plan_id, const std::string& artifacts, const std::string& org = "acme",
                          const std::string& repo = "app", const std::string& day = "2026-03-10",
                          const std::string& version = "1");
// A frontmatter block for a plan artifact of `role`.
std::string frontmatter(const std::string& role);

}  // namespace scaffold_test
