#include "data/layout_info.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <mutex>

#include "consts.hpp"
#include "log.hpp"
#include "platform/user_dirs.hpp"

namespace korrin {

namespace {

std::mutex g_reader_mu;
LayoutTabsReader g_reader;

std::string seconds_text(long long secs, bool available) {
    if (!available || secs < 0) return {};
    return std::to_string(secs);
}

bool is_url(const fs::path& p) {
    const std::string& s = p.native();
    return s.starts_with("http://") || s.starts_with("https://");
}

std::size_t component_count(const fs::path& p) {
    std::size_t n = 0;
    for (const auto& c : p) {
        if (!c.empty()) ++n;
    }
    return n;
}

std::optional<fs::path> base_folder(const std::optional<fs::path>& layout_dir) {
    if (layout_dir) return layout_dir;
    if (auto dir = find_default_config_dir()) return *dir / "layouts";
    return std::nullopt;
}

LayoutInfo file_info(const fs::path& p) { return LayoutInfo{LayoutInfo::File{p.string(), LayoutMetadata::from(p)}}; }

std::optional<LayoutInfo> choose(const std::optional<fs::path>& base, const std::optional<fs::path>& layout,
                                 bool from_cli) {
    const fs::path reference = layout.value_or("default");
    if (is_url(reference)) return LayoutInfo{LayoutInfo::Url{reference.string()}};
    if (reference.has_extension() || component_count(reference) > 1) {
        if (!base) return std::nullopt;
        return file_info(*base / reference);
    }
    if (base) {
        std::error_code ec;
        fs::path candidate = *base / reference;
        if (fs::exists(candidate, ec)) return file_info(candidate);
        fs::path with_ext = candidate;
        with_ext += ".kdl";
        if (fs::exists(with_ext, ec)) return file_info(with_ext);
    }
    if (from_cli || layout) return LayoutInfo{LayoutInfo::BuiltIn{reference.string()}};
    return LayoutInfo{LayoutInfo::BuiltIn{"halcyra"}};
}

}  // namespace

void set_layout_tabs_reader(LayoutTabsReader reader) {
    std::lock_guard lock(g_reader_mu);
    g_reader = std::move(reader);
}

LayoutMetadata LayoutMetadata::from(const fs::path& path) {
    LayoutTabsReader reader;
    {
        std::lock_guard lock(g_reader_mu);
        reader = g_reader;
    }
    LayoutMetadata m;
    if (reader) {
        auto tabs = reader(path);
        if (!tabs) return {};
        m.tabs = std::move(*tabs);
    }
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) == 0) {
        m.creation_time = seconds_text(sx.stx_btime.tv_sec, (sx.stx_mask & STATX_BTIME) != 0);
        m.update_time = seconds_text(sx.stx_mtime.tv_sec, (sx.stx_mask & STATX_MTIME) != 0);
    }
    return m;
}

std::optional<LayoutInfo> LayoutInfo::from_config(const std::optional<fs::path>& layout_dir,
                                                  const std::optional<fs::path>& default_layout) {
    return choose(base_folder(layout_dir), default_layout, false);
}

LayoutInfo LayoutInfo::from_cli(const std::optional<fs::path>& layout_dir, const std::optional<fs::path>& layout,
                                const fs::path& cwd) {
    const fs::path reference = layout.value_or("default");
    if (!is_url(reference) && (reference.has_extension() || component_count(reference) > 1)) {
        return file_info(cwd / reference);
    }
    return *choose(base_folder(layout_dir), layout.value_or("default"), true);
}

LayoutInfo LayoutInfo::resolve_product_workspace() const {
    if (const auto* b = std::get_if<BuiltIn>(&value); b && (b->name == "default" || b->name == "halcyra-host")) {
        return LayoutInfo{BuiltIn{"halcyra"}};
    }
    if (const auto* f = std::get_if<File>(&value); f && f->path == "halcyra-host") return LayoutInfo{BuiltIn{"halcyra"}};
    return *this;
}

namespace {
std::mutex g_commands_mu;
ProductLayoutCommands g_commands;
}  // namespace

void set_product_layout_commands(ProductLayoutCommands provider) {
    std::lock_guard lock(g_commands_mu);
    g_commands = std::move(provider);
}

const std::string& console_script() {
    static const std::string s =
        "if command -v halcyra >/dev/null 2>&1; then exec halcyra tui; fi; printf '\\nHoc console is unavailable. "
        "Install or repair the Halcyra Runtime Pack (missing `halcyra tui`).\\n' >&2; exit 127";
    return s;
}

const std::string& composer_script() {
    static const std::string s =
        "for d in \"${HOME}/.config/brasswick/tessary/hy-loom\" \"${HOME}/.config/hy-loom\"; do "
        "if [ -x \"$d/hy-composer.sh\" ]; then exec \"$d/hy-composer.sh\"; fi; done; "
        "f=$(mktemp \"${TMPDIR:-/tmp}/hy-composer.XXXXXX\") || exit 1; "
        "rc=$(mktemp \"${TMPDIR:-/tmp}/hy-composer-vimrc.XXXXXX\") || { rm -f \"$f\"; exit 1; }; "
        "printf '%s\\n' 'set number laststatus=0 nowrap textwidth=0' > \"$rc\"; "
        "if [ \"${HY_COMPOSER_CARET:-1}\" != 0 ]; then "
        "printf '%s\\n' 'let &t_SI = \"\\e[6 q\"' 'let &t_SR = \"\\e[3 q\"' 'let &t_EI = \"\\e[4 q\"' >> \"$rc\"; fi; "
        "\"${EDITOR:-vim}\" -N -u \"$rc\" \"$f\"; "
        "if [ \"${HY_COMPOSER_CARET:-1}\" != 0 ]; then printf '\\033[0 q'; fi; "
        "if [ -s \"$f\" ]; then hy-loom action toggle-floating-panes; hy-loom action write-chars \"$(cat \"$f\")\"; fi; "
        "rm -f \"$f\" \"$rc\"";
    return s;
}

const std::set<std::string>& panels_product_utility_commands() {
    static const std::set<std::string> commands = [] {
        std::set<std::string> out;
        ProductLayoutCommands provider;
        {
            std::lock_guard lock(g_commands_mu);
            provider = g_commands;
        }
        if (provider) {
            for (auto& c : provider()) out.insert(std::move(c));
        }
        out.insert("sh -c " + console_script());
        out.insert("sh -c " + composer_script());
        out.insert("halcyra tui");
        return out;
    }();
    return commands;
}

std::optional<fs::path> find_default_config_dir() {
    std::vector<fs::path> candidates;
    // Without HOME (or with it empty) the account database still knows
    // the user's home folder.
    if (auto home = hy::platform::home_dir()) {
        fs::path first = *home / ".config/hy-loom";
        candidates.push_back(first);
        candidates.push_back(first.parent_path() / "brasswick/tessary/hy-loom");
    }
    if (const auto& proj = korrin_proj_dir()) candidates.push_back(proj->config);
    candidates.push_back("/etc/hy-loom");
    std::error_code ec;
    for (const auto& c : candidates) {
        if (fs::is_regular_file(c / "config.kdl", ec)) return c;
    }
    for (const auto& c : candidates) {
        if (fs::exists(c, ec)) return c;
    }
    return std::nullopt;
}

}  // namespace korrin
