#pragma once
// The skill folders of the agent tools and of the product, the product's
// skills in them, and who owns a skill file: the runtime (read and saved
// through the skill bridge) or the user (saved here).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <platform/environment.hpp>

namespace hy::web::skills {

namespace fs = std::filesystem;
using platform::EnvLookup;

struct SkillFile {
    std::string name;
    fs::path path;  // <root>/<name>/SKILL.md as joined, not resolved
};

std::optional<fs::path> current_skill_profile(const EnvLookup& env);
std::optional<fs::path> current_local_skills_home(const EnvLookup& env);
std::optional<fs::path> runtime_home(const EnvLookup& env);
std::vector<fs::path> product_skill_roots(const EnvLookup& env);
bool valid_skill_name(std::string_view name);
// Component-wise: `child` is `root` or lies below it (both already canonical).
bool path_inside(const fs::path& child, const fs::path& root);
std::vector<SkillFile> discover_skill_files(const std::vector<fs::path>& roots);
bool is_managed_skill_path(const fs::path& path, const EnvLookup& env);
std::optional<fs::path> writable_skill_path(const std::vector<fs::path>& roots, const fs::path& path);

}  // namespace hy::web::skills
