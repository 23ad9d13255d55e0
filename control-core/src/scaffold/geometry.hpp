#pragma once
// Plan geometry: the baseline commits and repository paths a plan names,
// checked against the git checkout they refer to.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "scaffold/manifest.hpp"
#include "scaffold/report.hpp"

namespace hy::control::scaffold {

struct GitOutput {
    int status = 0;       // exit status, or -1 when ended by a signal or timed out
    std::string stdout_text;
    std::string stderr_text;
};

// Runs git with exactly these arguments in `folder`; nullopt with `error`
// set when git cannot be started (missing, not configured, or timed out).
std::optional<GitOutput> git_command(const std::filesystem::path& folder, const std::vector<std::string>& args,
                                     std::string* error = nullptr);
std::optional<std::filesystem::path> git_toplevel(const std::filesystem::path& path);

void collect_git_shas(std::string_view text, std::set<std::string>& baselines);
void extract_repo_paths_from_text(std::string_view text, bool files_section, std::map<std::string, bool>& named);
std::optional<std::string> normalize_named_path(std::string_view candidate);
bool path_marked_new(std::string_view line, std::string_view path);
bool path_marked_create_only(std::string_view line, std::string_view path);
void record_named_path(std::map<std::string, bool>& named, const std::string& path, bool marked_new);
bool looks_like_repo_path(std::string_view text);

void apply_plan_geometry(KitMedicReport& report, const std::filesystem::path& plan_root,
                         const std::vector<ScaffoldArtifactDeclaration>& declarations,
                         const std::optional<std::filesystem::path>& repository);

}  // namespace hy::control::scaffold
