#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "scaffold/store.hpp"
#include "scaffold/text.hpp"

namespace hy::control::scaffold {

namespace fs = std::filesystem;

ScaffoldStatus validate_path_segment(std::string_view value, std::string_view label) {
    if (value.empty() || value == "." || value == ".." || contains(value, "/") || contains(value, "\\"))
        return ScaffoldError::unsafe_path("invalid scaffold " + std::string(label) + " path segment");
    return {};
}

bool is_real_folder(const fs::path& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file_followed(const fs::path& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

// Entries of a folder in listing order; an unlistable folder gives none.
std::vector<fs::path> list_folder(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        out.push_back(it->path());
    }
    return out;
}

std::vector<fs::path> real_subfolders(const fs::path& folder) {
    std::vector<fs::path> out;
    for (auto& p : list_folder(folder))
        if (is_real_folder(p)) out.push_back(p);
    return out;
}

const char* const MANIFEST_ADVICE =
    " \xE2\x80\x94 check schema_version, plan_id/org/repo/day, and role enum "
    "(driver|wave-atlas|dispatch|brief|design-doc|traceability|tracker|falsification|report|other). "
    "Note: use role \"other\" for MISSION.md \xE2\x80\x94 \"mission\" is not a valid manifest role.";

}  // namespace

ScaffoldResult<fs::path> ScaffoldArtifactStore::day_root(std::string_view org, std::string_view repo,
                                                         std::string_view day) const {
    for (auto [value, label] : {std::pair{org, "org"}, std::pair{repo, "repo"}, std::pair{day, "day"}}) {
        if (auto st = validate_path_segment(value, label); !st) return std::move(st).error();
    }
    return home_ / "artifacts" / org / repo / day;
}

ScaffoldResult<fs::path> ScaffoldArtifactStore::plan_root(std::string_view org, std::string_view repo,
                                                          std::string_view day, std::string_view plan_id) const {
    if (auto st = validate_path_segment(plan_id, "plan_id"); !st) return std::move(st).error();
    auto root = day_root(org, repo, day);
    if (!root) return std::move(root).error();
    return *root / "plans" / plan_id;
}

ScaffoldResult<std::vector<ScaffoldPlanSummary>> ScaffoldArtifactStore::plans(std::string_view org,
                                                                              std::string_view repo,
                                                                              std::string_view day) const {
    auto root = day_root(org, repo, day);
    if (!root) return std::move(root).error();
    std::vector<ScaffoldPlanSummary> out;
    for (auto& folder : real_subfolders(*root / "plans")) {
        if (!is_regular_file_followed(folder / MANIFEST_FILE)) continue;
        auto manifest = read_manifest(folder);
        if (!manifest) continue;
        if (manifest->org != org || manifest->repo != repo || manifest->day != day) continue;
        out.push_back({manifest->plan_id, std::string(org), std::string(repo), std::string(day),
                       display_path(folder), manifest->artifacts.size(), false});
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.plan_id < b.plan_id; });
    return out;
}

ScaffoldCatalog ScaffoldArtifactStore::catalog_detailed() const {
    ScaffoldCatalog catalog;
    for (auto& org : real_subfolders(home_ / "artifacts"))
        for (auto& repo : real_subfolders(org))
            for (auto& day : real_subfolders(repo))
                for (auto& plan : real_subfolders(day / "plans")) {
                    if (!is_regular_file_followed(plan / MANIFEST_FILE)) continue;
                    auto manifest = read_manifest(plan);
                    if (!manifest) {
                        catalog.skipped.push_back({display_path(plan),
                                                   "manifest unreadable: " + manifest.error().display() + MANIFEST_ADVICE,
                                                   display_path(plan.filename())});
                        continue;
                    }
                    if (auto mismatch = validate_plan_root_identity(plan, *manifest)) {
                        catalog.skipped.push_back({display_path(plan), *mismatch, manifest->plan_id});
                        continue;
                    }
                    catalog.plans.push_back({manifest->plan_id, manifest->org, manifest->repo, manifest->day,
                                             display_path(plan), manifest->artifacts.size(), false});
                }
    std::stable_sort(catalog.plans.begin(), catalog.plans.end(), [](const auto& a, const auto& b) {
        if (a.day != b.day) return a.day > b.day;
        if (a.org != b.org) return a.org < b.org;
        if (a.repo != b.repo) return a.repo < b.repo;
        return a.plan_id < b.plan_id;
    });
    std::stable_sort(catalog.skipped.begin(), catalog.skipped.end(),
                     [](const auto& a, const auto& b) { return a.plan_root < b.plan_root; });
    return catalog;
}

std::vector<ScaffoldPlanSummary> ScaffoldArtifactStore::catalog() const { return catalog_detailed().plans; }

void collect_markdown(const fs::path& folder, std::vector<fs::path>& out) {
    for (auto& entry : list_folder(folder)) {
        struct stat st{};
        if (::lstat(entry.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            collect_markdown(entry, out);
        } else if (S_ISREG(st.st_mode)) {
            const std::string name = entry.filename().native();
            size_t dot = name.rfind('.');
            if (dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "md") out.push_back(entry);
        }
    }
}

namespace {

std::vector<fs::path> named_components(const fs::path& path) {
    std::vector<fs::path> out;
    for (auto& c : path)
        if (!c.empty()) out.push_back(c);
    return out;
}

// The components of `path` below `root`, or nullopt when it is not under it.
// Compares components as written, without touching the disk.
std::optional<std::vector<fs::path>> components_below(const fs::path& root, const fs::path& path) {
    auto r = named_components(root);
    auto p = named_components(path);
    if (p.size() < r.size() || !std::equal(r.begin(), r.end(), p.begin())) return std::nullopt;
    return std::vector<fs::path>(p.begin() + static_cast<std::ptrdiff_t>(r.size()), p.end());
}

}  // namespace

ScaffoldResult<std::string> relative_string(const fs::path& root, const fs::path& path) {
    auto rest = components_below(root, path);
    if (!rest) return ScaffoldError::unsafe_path("artifact outside scaffold root");
    fs::path joined;
    for (auto& c : *rest) joined /= c;
    std::string text = display_path(joined);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string artifact_title(std::string_view text, ScaffoldArtifactRole role) {
    if (role == ScaffoldArtifactRole::WaveAtlas) return "Wave atlas";
    size_t slash = text.rfind('/');
    std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    if (ends_with(name, ".md")) name.remove_suffix(3);
    std::string title(name);
    std::replace(title.begin(), title.end(), '-', ' ');
    std::replace(title.begin(), title.end(), '_', ' ');
    return title;
}

std::string modified_at(const fs::path& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return "";
    auto time = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return rfc3339(time);
}

bool path_has_symlink(const fs::path& root, const fs::path& path) {
    auto rest = components_below(root, path);
    if (!rest) return true;
    fs::path current = root;
    for (auto& c : *rest) {
        current /= c;
        struct stat st{};
        if (::lstat(current.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) return true;
    }
    return false;
}

ScaffoldStatus reject_symlink_path(const fs::path& root, const fs::path& path) {
    if (path_has_symlink(root, path)) return ScaffoldError::unsafe_path("refusing symlinked scaffold artifact path");
    return {};
}

}  // namespace hy::control::scaffold
