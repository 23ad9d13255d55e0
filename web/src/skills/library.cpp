#include "skills/library.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include <reader/control_plane.hpp>

#include "http/message.hpp"

namespace hy::web::skills {

namespace {

bool set(const std::optional<std::string>& v) { return v && !v->empty(); }

// The control-plane reader's rule for a leading "~".
fs::path home_expanded(const std::string& value, const std::optional<fs::path>& profile) {
    std::string home = profile ? profile->string() : std::string();
    return control::reader::expand_home_prefix(value, profile ? home.c_str() : nullptr);
}

std::optional<fs::path> resolved(const fs::path& p) {
    std::error_code ec;
    auto c = fs::canonical(p, ec);
    if (ec) return std::nullopt;
    return c;
}

}  // namespace

std::optional<fs::path> current_skill_profile(const EnvLookup& env) {
    auto home = env("HOME");
    if (!set(home)) return std::nullopt;
    return fs::path(*home);
}

std::optional<fs::path> current_local_skills_home(const EnvLookup& env) {
    auto profile = current_skill_profile(env);
    if (auto h = env("HALCYRA_HOME"); set(h)) return home_expanded(*h, profile) / "local-skills";
    if (profile) return *profile / ".halcyra" / "local-skills";
    return std::nullopt;
}

std::optional<fs::path> runtime_home(const EnvLookup& env) {
    auto profile = current_skill_profile(env);
    if (auto v = env("HALCYRA_RUNTIME_HOME"); set(v)) return home_expanded(*v, profile);
    if (auto v = env("XDG_DATA_HOME"); set(v)) return home_expanded(*v, profile) / "halcyra";
    if (profile) return *profile / ".local" / "share" / "halcyra";
    return std::nullopt;
}

std::vector<fs::path> product_skill_roots(const EnvLookup& env) {
    std::vector<fs::path> roots;
    if (auto profile = current_skill_profile(env))
        for (const char* tool : {".agents", ".claude", ".codex", ".agy", ".junie", ".grok", ".cursor"})
            roots.push_back(*profile / tool / "skills");
    if (auto local = current_local_skills_home(env); local && local->has_parent_path())
        roots.push_back(local->parent_path() / "skills");
    std::vector<fs::path> unique;
    for (auto& r : roots)
        if (std::find(unique.begin(), unique.end(), r) == unique.end()) unique.push_back(r);
    return unique;
}

bool path_inside(const fs::path& child, const fs::path& root) {
    auto c = child.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++c)
        if (c == child.end() || *c != *r) return false;
    return true;
}

bool valid_skill_name(std::string_view name) {
    if (name.rfind("hy-", 0) != 0 && name.rfind("brasswick-", 0) != 0) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

std::vector<SkillFile> discover_skill_files(const std::vector<fs::path>& roots) {
    std::vector<SkillFile> out;
    std::set<fs::path> seen_paths;
    std::set<std::string> seen_names;
    for (const auto& root : roots) {
        std::error_code ec;
        fs::directory_iterator it(root, ec), end;
        if (ec) continue;
        std::vector<std::string> names;
        for (; it != end; it.increment(ec)) {
            if (ec) break;
            names.push_back(http::lossy_utf8(it->path().filename().string()));
        }
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            if (!valid_skill_name(name)) continue;
            fs::path file = root / name / "SKILL.md";
            struct stat st {};
            if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            fs::path key = resolved(file).value_or(file);
            if (!seen_paths.insert(key).second) continue;
            if (!seen_names.insert(name).second) continue;
            out.push_back({name, file});
        }
    }
    std::sort(out.begin(), out.end(), [](const SkillFile& a, const SkillFile& b) { return a.name < b.name; });
    return out;
}

bool is_managed_skill_path(const fs::path& path, const EnvLookup& env) {
    auto file = resolved(path);
    if (!file) return false;
    std::vector<fs::path> owners;
    if (auto rh = runtime_home(env)) owners.push_back(*rh / "releases");
    if (auto root = env("HALCYRA_RUNTIME_ROOT"); set(root)) owners.push_back(*root);
    if (auto local = current_local_skills_home(env)) owners.push_back(*local);
    for (const auto& o : owners)
        if (auto c = resolved(o); c && path_inside(*file, *c)) return true;
    return false;
}

std::optional<fs::path> writable_skill_path(const std::vector<fs::path>& roots, const fs::path& path) {
    auto file = resolved(path);
    if (!file) return std::nullopt;
    for (const auto& root : roots) {
        auto c = resolved(root);
        if (!c || !path_inside(*file, *c)) continue;
        struct stat st {};
        if (file->filename() != "SKILL.md" || ::stat(file->c_str(), &st) != 0 || !(st.st_mode & 0222)) return std::nullopt;
        int fd = ::open(file->c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return std::nullopt;
        ::close(fd);
        return file;
    }
    return std::nullopt;
}

}  // namespace hy::web::skills
