#pragma once
// What the skills page knows at one moment: every skill's name and, for the
// open one, its text, digest and whether it may be saved.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <platform/environment.hpp>

namespace hy::web::skills {

struct SkillsSnapshot {
    std::vector<std::string> names;
    std::optional<std::string> open;
    std::string text;
    bool read_ok = false;
    bool writable = false;
    std::string expected_sha256;
    bool managed = false;
    std::string origin;
    std::string read_error;
};

SkillsSnapshot skills_snapshot(const std::optional<std::string>& requested, const platform::EnvLookup& env = platform::process_env);
// The snapshot as the page embeds it: keys in field order, "<", U+2028 and
// U+2029 escaped so the JSON cannot end its script element.
std::string snapshot_island(const SkillsSnapshot& s);

}  // namespace hy::web::skills
