#include "input/action_prereqs.hpp"

#include <cstdlib>
#include <system_error>

namespace korrin::action_prereq {

namespace fs = std::filesystem;

namespace {

bool is_url(std::string_view s) { return s.starts_with("http://") || s.starts_with("https://"); }

std::size_t component_count(const fs::path& p) {
    std::size_t n = 0;
    for (const auto& c : p) n += c.empty() ? 0 : 1;
    return n;
}

}  // namespace

std::optional<fs::path> default_layout_dir() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return std::nullopt;
    std::error_code ec;
    fs::path dir = fs::path(home) / ".config/hy-loom";
    if (!fs::exists(dir, ec)) return std::nullopt;
    return dir / "layouts";
}

std::optional<LayoutInfo> layout_info_from_config(const std::optional<fs::path>& layout_dir,
                                                  const std::optional<fs::path>& layout) {
    if (!layout) return std::nullopt;
    const std::string& text = layout->native();
    if (is_url(text)) return LayoutInfo{LayoutInfo::Kind::Url, text};
    if (layout->has_extension() || component_count(*layout) > 1) {
        if (!layout_dir) return std::nullopt;
        return LayoutInfo{LayoutInfo::Kind::File, (*layout_dir / *layout).string()};
    }
    if (layout_dir) {
        std::error_code ec;
        const fs::path candidate = *layout_dir / *layout;
        if (fs::exists(candidate, ec)) return LayoutInfo{LayoutInfo::Kind::File, candidate.string()};
        fs::path with_ext = candidate;
        with_ext += ".kdl";
        if (fs::exists(with_ext, ec)) return LayoutInfo{LayoutInfo::Kind::File, with_ext.string()};
    }
    return LayoutInfo{LayoutInfo::Kind::BuiltIn, text};
}

RunPluginOrAlias RunPluginOrAlias::from_url(const std::string& url, std::map<std::string, std::string> configuration,
                                            const fs::path& cwd) {
    RunPluginOrAlias r;
    r.configuration = std::move(configuration);
    if (url.starts_with("file:")) {
        fs::path p = url.substr(5);
        if (p.is_relative()) p = cwd / p;
        r.location = "file:" + p.string();
    } else if (is_url(url) || url.starts_with("hy-loom:") || url.starts_with("korrin:")) {
        r.location = url;
    } else {
        r.is_alias = true;
        r.location = url;
    }
    return r;
}

}  // namespace korrin::action_prereq
