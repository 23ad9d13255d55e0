#include "scaffold/geometry.hpp"
#include "scaffold/plan_rules.hpp"
#include "scaffold/store.hpp"

namespace hy::control::scaffold {

namespace fs = std::filesystem;

ScaffoldResult<KitMedicReport> ScaffoldArtifactStore::doctor_with_repo(
    std::string_view org, std::string_view repo, std::string_view day, std::string_view plan_id,
    const std::optional<fs::path>& repository_root) const {
    for (auto [value, label] : {std::pair{plan_id, "plan_id"}, std::pair{org, "org"}, std::pair{repo, "repo"},
                                std::pair{day, "day"}}) {
        if (auto st = validate_path_segment(value, label); !st) return std::move(st).error();
    }
    const fs::path root = home_ / "artifacts" / org / repo / day / "plans" / plan_id;
    auto manifest = read_manifest(root);
    if (!manifest) return std::move(manifest).error();
    if (auto st = validate_identity(*manifest, org, repo, day, plan_id); !st) return std::move(st).error();

    KitMedicReport report = validate_manifest_plan(root, *manifest);
    if (auto mismatch = validate_plan_root_identity(root, *manifest))
        doctor_error(report.errors, "identity_mismatch", "R1", std::nullopt, std::nullopt, *mismatch);
    apply_plan_geometry(report, root, manifest->artifacts, repository_root);
    report.refresh_valid();
    return report;
}

}  // namespace hy::control::scaffold
