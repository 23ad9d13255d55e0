#pragma once
// One plan loaded whole, and the JSON forms in which plan records are handed
// out.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scaffold/checkpoints.hpp"
#include "scaffold/manifest.hpp"

namespace hy::control::scaffold {

inline constexpr const char* CHANGES_FILE = ".scaffold-changes.jsonl";
inline constexpr const char* LEGACY_PLAN_ID = "legacy-operator";

struct ScaffoldPlanSummary {
    std::string plan_id;
    std::string org;
    std::string repo;
    std::string day;
    std::string plan_root;
    size_t artifact_count = 0;
    bool legacy_read_only = false;
};

struct ScaffoldCatalogSkip {
    std::string plan_root;
    std::string reason;
    std::optional<std::string> guessed_plan_id;
};

struct ScaffoldCatalog {
    std::vector<ScaffoldPlanSummary> plans;
    std::vector<ScaffoldCatalogSkip> skipped;
};

struct ScaffoldArtifact {
    std::string id;
    std::string title;
    ScaffoldArtifactRole role = ScaffoldArtifactRole::Other;
    std::string path;
    std::string relative_path;
    bool editable = false;
    bool required = false;
    std::string content;
    std::string content_hash;
    size_t bytes = 0;
    std::string modified_at;
    ScaffoldCheckpoint checkpoint;
};

struct ScaffoldWorkspace {
    std::string org;
    std::string repo;
    std::string day;
    std::string plan_id;
    std::string plan_root;
    bool legacy_read_only = false;
    std::string changes_path;
    std::string checkpoints_path;
    std::vector<ScaffoldArtifact> artifacts;
};

nlohmann::ordered_json to_json(const ScaffoldPlanSummary& summary);
nlohmann::ordered_json to_json(const ScaffoldCatalogSkip& skip);
nlohmann::ordered_json to_json(const ScaffoldCheckpoint& checkpoint);
nlohmann::ordered_json to_json(const ScaffoldArtifact& artifact);
nlohmann::ordered_json to_json(const ScaffoldWorkspace& workspace);
nlohmann::ordered_json to_json(const ScaffoldArtifactDeclaration& declaration);

}  // namespace hy::control::scaffold
