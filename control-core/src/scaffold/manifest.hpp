#pragma once
// A plan's manifest.json: its identity and its artifact declarations, the
// reader, the identity checks and the path rules of declared artifacts.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scaffold/scaffold_error.hpp"

namespace hy::control::scaffold {

enum class ScaffoldArtifactRole {
    Driver,
    WaveAtlas,
    Dispatch,
    Brief,
    DesignDoc,
    Traceability,
    Tracker,
    Falsification,
    Report,
    Other,
};

inline constexpr std::array<std::string_view, 10> ROLE_NAMES{
    "driver", "wave-atlas", "dispatch", "brief", "design-doc",
    "traceability", "tracker", "falsification", "report", "other"};

std::string_view role_name(ScaffoldArtifactRole role);
std::optional<ScaffoldArtifactRole> role_from_name(std::string_view name);
// The reader's error for an unknown role name.
std::string unknown_role_error(std::string_view value);

struct ScaffoldArtifactDeclaration {
    std::string id;
    ScaffoldArtifactRole role = ScaffoldArtifactRole::Other;
    std::string path;
    bool editable = false;
    bool required = false;
    std::vector<std::string> dependencies;
};

struct ScaffoldManifest {
    std::string schema_version;
    std::string plan_id;
    std::string org;
    std::string repo;
    std::string day;
    std::vector<ScaffoldArtifactDeclaration> artifacts;
};

inline constexpr const char* MANIFEST_FILE = "manifest.json";

// Reads <plan_root>/manifest.json: Io when unreadable, Json when its shape
// is wrong. Identity and paths are not checked here.
ScaffoldResult<ScaffoldManifest> read_manifest(const std::filesystem::path& plan_root);
// The same reader over text already in memory.
ScaffoldResult<ScaffoldManifest> parse_manifest(const std::string& text);

ScaffoldStatus validate_identity(const ScaffoldManifest& manifest, std::string_view org, std::string_view repo,
                                 std::string_view day, std::string_view plan_id);

// Nothing when the folder sits where its manifest says, else the refusal.
std::optional<std::string> validate_plan_root_identity(const std::filesystem::path& plan_root,
                                                       const ScaffoldManifest& manifest);

ScaffoldResult<std::filesystem::path> validate_relative_markdown_path(std::string_view path);
ScaffoldResult<std::filesystem::path> declared_path(const std::filesystem::path& plan_root,
                                                    const ScaffoldArtifactDeclaration& declaration);

}  // namespace hy::control::scaffold
