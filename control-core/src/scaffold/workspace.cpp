#include <algorithm>
#include <set>

#include "scaffold/plan_rules.hpp"
#include "scaffold/store.hpp"
#include "scaffold/text.hpp"

namespace hy::control::scaffold {

namespace fs = std::filesystem;

namespace {

const std::set<std::string> BLOCKING_CODES{"path_escape",           "writable_symlink",
                                           "duplicate_artifact_id", "duplicate_artifact_path",
                                           "missing_required_artifact", "missing_manifest_artifact"};

// Content, hash, size and time of one artifact file; Io when it cannot be
// read as UTF-8 text.
ScaffoldStatus fill_content(ScaffoldArtifact& artifact, const fs::path& file) {
    std::string error;
    auto bytes = read_bytes(file, &error);
    if (!bytes) return ScaffoldError::io(error);
    if (!is_valid_utf8(*bytes)) return ScaffoldError::io(display_path(file) + ": stream did not contain valid UTF-8");
    artifact.content_hash = sha256_tagged(*bytes);
    artifact.bytes = bytes->size();
    artifact.content = std::move(*bytes);
    artifact.path = display_path(file);
    artifact.modified_at = modified_at(file);
    return {};
}

std::string legacy_id(std::string_view relative) {
    std::string id;
    for (size_t i = 0; i < relative.size();) {
        unsigned char c = static_cast<unsigned char>(relative[i]);
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_';
        if (keep) {
            id += static_cast<char>(c);
            ++i;
            continue;
        }
        id += '_';
        // One "_" per character, so skip the continuation bytes of a
        // multi-byte character.
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        i += std::min(len, relative.size() - i);
    }
    return id;
}

ScaffoldArtifactRole legacy_role(std::string_view relative) {
    std::string lower = lower_ascii(relative);
    if (lower == "master-dispatch.md") return ScaffoldArtifactRole::WaveAtlas;
    if (starts_with(lower, "briefs/")) return ScaffoldArtifactRole::Brief;
    if (contains(lower, "design")) return ScaffoldArtifactRole::DesignDoc;
    return ScaffoldArtifactRole::Other;
}

bool component_less(const fs::path& a, const fs::path& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](const fs::path& x, const fs::path& y) { return x.native() < y.native(); });
}

ScaffoldResult<ScaffoldWorkspace> legacy_workspace(const fs::path& day_root, std::string_view org,
                                                   std::string_view repo, std::string_view day) {
    const fs::path folder = day_root / "operator";
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return ScaffoldError::invalid_plan("no manifest-backed scaffold plan found");
    CheckpointStore checkpoints = read_checkpoints(folder / CHECKPOINTS_FILE);

    std::vector<fs::path> files;
    if (is_regular_file_followed(folder / "master-dispatch.md")) files.push_back(folder / "master-dispatch.md");
    for (const char* sub : {"briefs", "designs", "design-docs"}) collect_markdown(folder / sub, files);
    std::stable_sort(files.begin(), files.end(), component_less);

    ScaffoldWorkspace ws{std::string(org), std::string(repo), std::string(day), LEGACY_PLAN_ID,
                         display_path(folder), true, display_path(folder / CHANGES_FILE),
                         display_path(folder / CHECKPOINTS_FILE), {}};
    for (auto& file : files) {
        auto relative = relative_string(folder, file);
        if (!relative) return std::move(relative).error();
        ScaffoldArtifact a;
        a.relative_path = *relative;
        if (auto st = fill_content(a, file); !st) return std::move(st).error();
        a.id = legacy_id(*relative);
        a.role = legacy_role(*relative);
        a.title = artifact_title(*relative, a.role);
        if (auto it = checkpoints.artifacts.find(a.id); it != checkpoints.artifacts.end()) a.checkpoint = it->second;
        ws.artifacts.push_back(std::move(a));
    }
    return ws;
}

}  // namespace

ScaffoldResult<ScaffoldWorkspace> ScaffoldArtifactStore::workspace(std::string_view org, std::string_view repo,
                                                                   std::string_view day,
                                                                   std::optional<std::string_view> plan_id) const {
    auto listed = plans(org, repo, day);
    if (!listed) return std::move(listed).error();
    if (plan_id) {
        for (const auto& s : *listed)
            if (s.plan_id == *plan_id) return manifest_workspace(org, repo, day, s.plan_id);
        return ScaffoldError::invalid_plan("manifest-backed scaffold plan not found: " + std::string(*plan_id));
    }
    if (listed->size() == 1) return manifest_workspace(org, repo, day, listed->front().plan_id);
    if (listed->size() > 1) {
        std::vector<std::string> ids;
        for (const auto& s : *listed) ids.push_back(s.plan_id);
        return ScaffoldError::selection_required(std::move(ids));
    }
    auto root = day_root(org, repo, day);
    if (!root) return std::move(root).error();
    return legacy_workspace(*root, org, repo, day);
}

ScaffoldResult<ScaffoldWorkspace> ScaffoldArtifactStore::manifest_workspace(std::string_view org,
                                                                            std::string_view repo,
                                                                            std::string_view day,
                                                                            std::string_view plan_id) const {
    auto root = plan_root(org, repo, day, plan_id);
    if (!root) return std::move(root).error();
    auto manifest = read_manifest(*root);
    if (!manifest) return std::move(manifest).error();
    if (auto st = validate_identity(*manifest, org, repo, day, plan_id); !st) return std::move(st).error();

    KitMedicReport report = validate_manifest_plan(*root, *manifest);
    bool blocked = std::any_of(report.errors.begin(), report.errors.end(),
                               [](const KitMedicError& e) { return BLOCKING_CODES.count(e.code) > 0; });
    if (blocked) {
        std::vector<std::string> messages;
        for (const auto& e : report.errors) messages.push_back(e.message);
        return ScaffoldError::invalid_plan(join(messages, "; "));
    }

    CheckpointStore checkpoints = read_checkpoints(*root / CHECKPOINTS_FILE);
    ScaffoldWorkspace ws{std::string(org), std::string(repo), std::string(day), std::string(plan_id),
                         display_path(*root), false, display_path(*root / CHANGES_FILE),
                         display_path(*root / CHECKPOINTS_FILE), {}};
    for (const auto& d : manifest->artifacts) {
        auto file = declared_path(*root, d);
        if (!file) return std::move(file).error();
        ScaffoldArtifact a;
        a.id = d.id;
        a.role = d.role;
        a.editable = d.editable;
        a.required = d.required;
        a.relative_path = d.path;
        a.title = artifact_title(d.path, d.role);
        if (auto st = fill_content(a, *file); !st) return std::move(st).error();
        if (auto it = checkpoints.artifacts.find(d.id); it != checkpoints.artifacts.end()) {
            a.checkpoint = it->second;
        } else {
            a.checkpoint.artifact_id = d.id;
        }
        ws.artifacts.push_back(std::move(a));
    }
    return ws;
}

ScaffoldResult<ScaffoldWorkspace> ScaffoldArtifactStore::latest_workspace() const {
    auto summaries = catalog();
    if (summaries.size() == 1) {
        const auto& s = summaries.front();
        return workspace(s.org, s.repo, s.day, std::string_view(s.plan_id));
    }
    std::vector<std::string> ids;
    for (const auto& s : summaries) ids.push_back(s.plan_id);
    return ScaffoldError::selection_required(std::move(ids));
}

bool ScaffoldArtifactStore::is_plan_reviewable(std::string_view org, std::string_view repo, std::string_view day,
                                               std::string_view plan_id) const {
    auto root = plan_root(org, repo, day, plan_id);
    if (!root) return false;
    auto manifest = read_manifest(*root);
    if (!manifest || !validate_identity(*manifest, org, repo, day, plan_id)) return false;
    std::set<std::string> ids, paths;
    for (const auto& d : manifest->artifacts) {
        if (!ids.insert(d.id).second || !paths.insert(d.path).second) return false;
        auto file = declared_path(*root, d);
        if (!file || !is_regular_file_followed(*file)) return false;
        if (d.editable && path_has_symlink(*root, *file)) return false;
    }
    return true;
}

nlohmann::ordered_json to_json(const ScaffoldPlanSummary& s) {
    nlohmann::ordered_json j;
    j["plan_id"] = s.plan_id;
    j["org"] = s.org;
    j["repo"] = s.repo;
    j["day"] = s.day;
    j["plan_root"] = s.plan_root;
    j["artifact_count"] = s.artifact_count;
    j["legacy_read_only"] = s.legacy_read_only;
    return j;
}

nlohmann::ordered_json to_json(const ScaffoldCatalogSkip& s) {
    nlohmann::ordered_json j;
    j["plan_root"] = s.plan_root;
    j["reason"] = s.reason;
    if (s.guessed_plan_id) j["guessed_plan_id"] = *s.guessed_plan_id;
    return j;
}

nlohmann::ordered_json to_json(const ScaffoldCheckpoint& c) {
    nlohmann::ordered_json j;
    j["artifact_id"] = c.artifact_id;
    j["approved"] = c.approved;
    j["note"] = c.note;
    j["updated_at"] = c.updated_at;
    return j;
}

nlohmann::ordered_json to_json(const ScaffoldArtifact& a) {
    nlohmann::ordered_json j;
    j["id"] = a.id;
    j["title"] = a.title;
    j["role"] = std::string(role_name(a.role));
    j["path"] = a.path;
    j["relative_path"] = a.relative_path;
    j["editable"] = a.editable;
    j["required"] = a.required;
    j["content"] = a.content;
    j["content_hash"] = a.content_hash;
    j["bytes"] = a.bytes;
    j["modified_at"] = a.modified_at;
    j["checkpoint"] = to_json(a.checkpoint);
    return j;
}

nlohmann::ordered_json to_json(const ScaffoldWorkspace& w) {
    nlohmann::ordered_json j;
    j["org"] = w.org;
    j["repo"] = w.repo;
    j["day"] = w.day;
    j["plan_id"] = w.plan_id;
    j["plan_root"] = w.plan_root;
    j["legacy_read_only"] = w.legacy_read_only;
    j["changes_path"] = w.changes_path;
    j["checkpoints_path"] = w.checkpoints_path;
    j["artifacts"] = nlohmann::ordered_json::array();
    for (const auto& a : w.artifacts) j["artifacts"].push_back(to_json(a));
    return j;
}

nlohmann::ordered_json to_json(const ScaffoldArtifactDeclaration& d) {
    nlohmann::ordered_json j;
    j["id"] = d.id;
    j["role"] = std::string(role_name(d.role));
    j["path"] = d.path;
    j["editable"] = d.editable;
    j["required"] = d.required;
    j["dependencies"] = d.dependencies;
    return j;
}

}  // namespace hy::control::scaffold
