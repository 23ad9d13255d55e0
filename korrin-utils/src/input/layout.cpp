#include "input/layout.hpp"

#include <functional>

namespace korrin {
namespace fs = std::filesystem;

namespace {

void hash_combine(std::size_t& seed, std::size_t v) { seed ^= v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

std::size_t hash_path(const fs::path& p) {
    std::size_t h = 0;
    for (const auto& part : p) {
        const std::string s = part.string();
        if (s.empty() || s == ".") continue;
        hash_combine(h, std::hash<std::string>{}(s));
    }
    return h;
}

}  // namespace

bool operator==(const RunPluginLocation& a, const RunPluginLocation& b) {
    if (a.value.index() != b.value.index()) return false;
    return std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            const auto& y = std::get<T>(b.value);
            if constexpr (std::is_same_v<T, RunPluginLocation::File>) {
                return PathValue(x.path) == PathValue(y.path);
            } else if constexpr (std::is_same_v<T, RunPluginLocation::Korrin>) {
                return x.tag == y.tag;
            } else {
                return x.url == y.url;
            }
        },
        a.value);
}

std::size_t hash_value(const RunPluginLocation& location) {
    std::size_t h = location.value.index();
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, RunPluginLocation::File>) {
                hash_combine(h, hash_path(x.path));
            } else if constexpr (std::is_same_v<T, RunPluginLocation::Korrin>) {
                hash_combine(h, std::hash<std::string>{}(x.tag));
            } else {
                hash_combine(h, std::hash<std::string>{}(x.url));
            }
        },
        location.value);
    return h;
}

std::size_t hash_value(const PluginUserConfiguration& configuration) {
    std::size_t h = configuration.inner.size();
    for (const auto& [k, v] : configuration.inner) {
        hash_combine(h, std::hash<std::string>{}(k));
        hash_combine(h, std::hash<std::string>{}(v));
    }
    return h;
}

std::size_t hash_value(const RunPlugin& plugin) {
    std::size_t h = hash_value(plugin.location);
    hash_combine(h, hash_value(plugin.configuration));
    return h;
}

std::size_t hash_value(const RunPluginOrAlias& plugin) {
    std::size_t h = plugin.value.index();
    if (const auto* p = std::get_if<RunPlugin>(&plugin.value)) {
        hash_combine(h, hash_value(*p));
    } else {
        const auto& a = std::get<PluginAlias>(plugin.value);
        hash_combine(h, std::hash<std::string>{}(a.name));
        hash_combine(h, a.configuration ? 1 + hash_value(*a.configuration) : 0);
    }
    return h;
}

void Run::add_cwd(const fs::path& folder) {
    std::visit(
        [&](auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, RunCommand>) {
                r.cwd = r.cwd ? folder / *r.cwd : folder;
            } else if constexpr (std::is_same_v<T, EditFile>) {
                r.cwd = r.cwd ? folder / *r.cwd : folder;
                r.path = folder / r.path;
            } else if constexpr (std::is_same_v<T, RunCwd>) {
                r.path = folder / r.path;
            } else {
                if (auto* p = std::get_if<RunPlugin>(&r.value)) {
                    p->initial_cwd = folder;
                } else {
                    std::get<PluginAlias>(r.value).initial_cwd = folder;
                }
            }
        },
        value);
}

std::optional<fs::path> Run::get_cwd() const {
    return std::visit(
        [](const auto& r) -> std::optional<fs::path> {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, RunCommand> || std::is_same_v<T, EditFile>) {
                return r.cwd;
            } else if constexpr (std::is_same_v<T, RunCwd>) {
                return r.path;
            } else {
                return std::nullopt;
            }
        },
        value);
}

void Run::add_args(const std::optional<std::vector<std::string>>& args) {
    auto* c = command();
    if (c && args && !args->empty()) c->args = *args;
}

std::optional<Run> Run::merge(const std::optional<Run>& base, const std::optional<Run>& other) {
    if (!base) return other;
    if (!other) return base;
    if (other->plugin()) return other;
    if (base->plugin() || std::holds_alternative<EditFile>(base->value)) return other;

    if (const auto* bc = base->command()) {
        if (const auto* oc = other->command()) {
            RunCommand merged = *oc;
            if (!merged.cwd) merged.cwd = bc->cwd;
            if (merged.args.empty()) merged.args = bc->args;
            return Run{merged};
        }
        if (const auto* edit = std::get_if<EditFile>(&other->value)) {
            if (!bc->cwd) return other;
            const fs::path& folder = *bc->cwd;
            return Run{EditFile{folder / edit->path, edit->line, edit->cwd ? folder / *edit->cwd : folder}};
        }
        RunCommand merged = *bc;
        merged.cwd = std::get<RunCwd>(other->value).path;
        return Run{merged};
    }

    // The base is a working folder alone.
    const fs::path& base_folder = std::get<RunCwd>(base->value).path;
    if (const auto* oc = other->command()) {
        RunCommand merged = *oc;
        if (!merged.cwd) merged.cwd = base_folder;
        return Run{merged};
    }
    if (const auto* edit = std::get_if<EditFile>(&other->value)) {
        const fs::path folder = edit->cwd ? *edit->cwd : base_folder;
        return Run{EditFile{folder / edit->path, edit->line, folder}};
    }
    return other;
}

FloatingPaneLayout FloatingPaneLayout::from(const TiledPaneLayout& tiled) {
    FloatingPaneLayout f;
    f.name = tiled.name;
    f.run = tiled.run;
    f.focus = tiled.focus;
    return f;
}

}  // namespace korrin
