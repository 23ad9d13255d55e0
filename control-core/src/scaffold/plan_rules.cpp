#include "scaffold/plan_rules.hpp"

#include <sys/stat.h>

#include <map>
#include <set>

#include "scaffold/contracts.hpp"
#include "scaffold/store.hpp"
#include "scaffold/text.hpp"

namespace hy::control::scaffold {

namespace fs = std::filesystem;

namespace {

void frontmatter_rules(const ScaffoldArtifactDeclaration& d, std::string_view text, std::vector<KitMedicError>& errors) {
    auto add = [&](std::string_view code, std::string message) {
        doctor_error(errors, code, "R11", d.id, d.path, std::move(message));
    };
    auto fm = parse_frontmatter(text);
    if (!fm) {
        add("frontmatter_missing", "markdown artifact lacks YAML frontmatter (mixed or bare packages refuse)");
        return;
    }
    std::vector<std::string> missing;
    for (const char* key : {"plan_id", "session_id", "role", "agent", "date", "project"}) {
        auto it = fm->find(key);
        if (it == fm->end() || it->second.empty()) missing.push_back(key);
    }
    if (!missing.empty()) add("frontmatter_incomplete", "frontmatter missing required keys: " + join(missing, ", "));
    if (auto it = fm->find("role"); it != fm->end()) {
        std::string_view value = trim(it->second);
        bool ok = value == role_name(d.role) || (d.role == ScaffoldArtifactRole::Other && value == "mission");
        if (!ok)
            add("frontmatter_drift", "frontmatter role `" + std::string(value) + "` does not match manifest role `" +
                                         std::string(role_name(d.role)) + "`");
    }
    for (const char* key : {"id", "artifact_id"}) {
        auto it = fm->find(key);
        if (it != fm->end() && it->second != d.id)
            add("frontmatter_drift", "frontmatter " + std::string(key) + " does not match manifest id");
    }
}

}  // namespace

KitMedicReport validate_manifest_plan(const fs::path& plan_root, const ScaffoldManifest& manifest) {
    KitMedicReport report;
    report.plan_id = manifest.plan_id;
    report.plan_root = display_path(plan_root);
    auto& errors = report.errors;

    std::set<std::string> declared_ids, seen_ids, seen_paths, declared_paths;
    for (const auto& d : manifest.artifacts) {
        declared_ids.insert(d.id);
        declared_paths.insert(d.path);
        report.artifact_ids.push_back(d.id);
    }
    std::map<ScaffoldArtifactRole, size_t> role_counts;
    size_t design_docs = 0;
    std::vector<std::string> flagged;

    for (const auto& d : manifest.artifacts) {
        auto add = [&](std::string_view code, std::string_view rule, std::string message) {
            doctor_error(errors, code, rule, d.id, d.path, std::move(message));
        };
        if (!seen_ids.insert(d.id).second) add("duplicate_artifact_id", "R3", "duplicate artifact id");
        if (!seen_paths.insert(d.path).second) add("duplicate_artifact_path", "R3", "duplicate artifact path");
        ++role_counts[d.role];
        if (d.role == ScaffoldArtifactRole::DesignDoc) ++design_docs;
        for (const auto& dep : d.dependencies)
            if (!declared_ids.count(dep)) add("unknown_dependency", "R3", "unknown dependency: " + dep);

        auto file = declared_path(plan_root, d);
        if (!file) {
            add("path_escape", "R4", file.error().display());
            continue;
        }
        if (!is_regular_file_followed(*file)) {
            add(d.required ? "missing_required_artifact" : "missing_manifest_artifact", "R2",
                "manifest artifact is missing from disk");
            continue;
        }
        if (d.editable && path_has_symlink(plan_root, *file))
            add("writable_symlink", "R4", "editable artifact path contains a symlink");
        struct stat st{};
        if (::stat(file->c_str(), &st) == 0 && st.st_size == 0) add("empty_contract", "R2", "declared artifact is empty");

        auto bytes = read_bytes(*file);
        if (!bytes || !is_valid_utf8(*bytes)) continue;
        if (d.role != ScaffoldArtifactRole::Dispatch) frontmatter_rules(d, *bytes, errors);
        validate_role_contract(plan_root, d, *bytes, errors, flagged);
    }

    if (role_counts[ScaffoldArtifactRole::Driver] != 1)
        doctor_error(errors, "driver_contract", "R9", std::nullopt, std::nullopt,
                     "manifest must declare exactly one driver");
    if (role_counts[ScaffoldArtifactRole::WaveAtlas] != 1)
        doctor_error(errors, "atlas_contract", "R6", std::nullopt, std::nullopt,
                     "manifest must declare exactly one wave-atlas");

    std::vector<fs::path> briefs;
    collect_markdown(plan_root / "briefs", briefs);
    for (const auto& file : briefs) {
        auto relative = relative_string(plan_root, file);
        if (!relative) continue;
        if (!declared_paths.count(*relative))
            doctor_error(errors, "brief_absent_from_manifest", "R5", std::nullopt, *relative,
                         "brief on disk is not declared in manifest: " + *relative);
    }
    if (!flagged.empty() && design_docs == 0)
        doctor_error(errors, "design_doc_missing", "R10", std::nullopt, std::nullopt,
                     "cuts marked needs_design require a design-doc artifact; flagged: " + join(flagged, ", "));

    report.refresh_valid();
    return report;
}

}  // namespace hy::control::scaffold
