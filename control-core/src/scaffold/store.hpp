#pragma once
// The scaffold plan store bound to the product home. It keeps nothing but
// the home path: every call reads the disk afresh.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scaffold/changes.hpp"
#include "scaffold/report.hpp"
#include "scaffold/workspace.hpp"

namespace hy::control::scaffold {

class ScaffoldArtifactStore {
public:
    explicit ScaffoldArtifactStore(std::filesystem::path home) : home_(std::move(home)) {}
    const std::filesystem::path& home() const { return home_; }

    // Plan tree and catalogue.
    ScaffoldResult<std::filesystem::path> day_root(std::string_view org, std::string_view repo,
                                                   std::string_view day) const;
    ScaffoldResult<std::filesystem::path> plan_root(std::string_view org, std::string_view repo, std::string_view day,
                                                    std::string_view plan_id) const;
    ScaffoldResult<std::vector<ScaffoldPlanSummary>> plans(std::string_view org, std::string_view repo,
                                                           std::string_view day) const;
    ScaffoldCatalog catalog_detailed() const;
    std::vector<ScaffoldPlanSummary> catalog() const;

    // Workspaces.
    ScaffoldResult<ScaffoldWorkspace> workspace(std::string_view org, std::string_view repo, std::string_view day,
                                                std::optional<std::string_view> plan_id) const;
    ScaffoldResult<ScaffoldWorkspace> manifest_workspace(std::string_view org, std::string_view repo,
                                                         std::string_view day, std::string_view plan_id) const;
    ScaffoldResult<ScaffoldWorkspace> latest_workspace() const;
    bool is_plan_reviewable(std::string_view org, std::string_view repo, std::string_view day,
                            std::string_view plan_id) const;

    // Edits.
    ScaffoldResult<std::vector<ScaffoldChange>> changes(std::string_view org, std::string_view repo,
                                                        std::string_view day, std::string_view plan_id) const;
    ScaffoldResult<ScaffoldArtifact> write_artifact(std::string_view org, std::string_view repo, std::string_view day,
                                                    std::string_view plan_id, std::string_view artifact_id,
                                                    std::string_view content, std::string_view expected_hash) const;
    ScaffoldStatus write_checkpoint(std::string_view org, std::string_view repo, std::string_view day,
                                    std::string_view plan_id, std::string_view artifact_id, bool approved,
                                    std::string_view note) const;
    ScaffoldResult<ScaffoldArtifact> write_status(std::string_view org, std::string_view repo, std::string_view day,
                                                  std::string_view plan_id, std::string_view artifact_id,
                                                  std::optional<std::string_view> item,
                                                  std::optional<size_t> item_index, std::string_view status,
                                                  std::optional<std::string_view> note) const;

    // The plan doctor: manifest rules, identity and geometry (no verifiers).
    ScaffoldResult<KitMedicReport> doctor_with_repo(std::string_view org, std::string_view repo,
                                                    std::string_view day, std::string_view plan_id,
                                                    const std::optional<std::filesystem::path>& repository_root) const;

private:
    std::filesystem::path home_;
};

// Path segments of a plan address: not empty, not "." or "..", no slashes.
ScaffoldStatus validate_path_segment(std::string_view value, std::string_view label);
void collect_markdown(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out);
ScaffoldResult<std::string> relative_string(const std::filesystem::path& root, const std::filesystem::path& path);
std::string artifact_title(std::string_view text, ScaffoldArtifactRole role);
std::string modified_at(const std::filesystem::path& path);
bool path_has_symlink(const std::filesystem::path& root, const std::filesystem::path& path);
ScaffoldStatus reject_symlink_path(const std::filesystem::path& root, const std::filesystem::path& path);

// Own type of the entry itself, without following a final link.
bool is_real_folder(const std::filesystem::path& path);
// A regular file after following links.
bool is_regular_file_followed(const std::filesystem::path& path);

}  // namespace hy::control::scaffold
