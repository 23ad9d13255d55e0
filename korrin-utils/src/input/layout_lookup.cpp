#include "input/layout_lookup.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "downloader.hpp"
#include "input/config.hpp"
#include "input/layout.hpp"
#include "input/layout_builtin_files.hpp"
#include "input/layout_metadata.hpp"
#include "input/utf8_check.hpp"

namespace korrin {
namespace fs = std::filesystem;

namespace {

struct BuiltIn {
    std::string_view name;
    std::string_view label;
    std::string_view file;
    std::string_view swap_label;  // empty: no swap layouts
    std::string_view swap_file;
};

constexpr std::array<BuiltIn, 13> BUILT_INS = {{
    {"default", "Default layout", "default.kdl", "Default swap layout", "default.swap.kdl"},
    {"ruvazur", "Ruvazur layout", "ruvazur.kdl", "Ruvazur swap layout", "ruvazur.swap.kdl"},
    {"compact", "Compact layout", "compact.kdl", "Compact layout swap", "compact.swap.kdl"},
    {"classic", "Classic layout", "classic.kdl", "Classiclayout swap", "classic.swap.kdl"},
    {"welcome", "Welcome screen layout", "welcome.kdl", "", ""},
    {"disable-status-bar", "Disable Status Bar layout", "disable-status-bar.kdl", "", ""},
    {"halcyra", "Halcyra project session layout", "halcyra.kdl", "", ""},
    {"halcyra-guest", "Halcyra project session layout", "halcyra.kdl", "", ""},
    {"halcyra-host", "Halcyra Didederu00 session layout", "halcyra-host.kdl", "", ""},
    {"hy-dashboard", "Halcyra mission control layout", "hy-dashboard.kdl", "", ""},
    {"hy-workflow", "Halcyra workflow layout", "hy-workflow.kdl", "", ""},
    {"hy-marbles", "Halcyra marbles layout", "hy-marbles.kdl", "", ""},
    {"hy-research", "Halcyra research layout", "hy-research.kdl", "", ""},
}};

std::string asset(std::string_view file) {
    const auto text = builtin_layout_file(file);
    return text ? std::string(*text) : std::string();
}

std::string os_error_text(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

// An open file descriptor, closed on scope exit.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads all of an open file; an error text on failure.
std::optional<std::string> read_all(int fd, std::string& out) {
    char buf[65536];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error_text(errno);
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    if (!is_valid_utf8(out)) return std::string("stream did not contain valid UTF-8");
    return std::nullopt;
}

fs::path with_extension(fs::path p, const char* ext) { return p.replace_extension(ext); }

// "Has an extension": the last component is a plain name with a '.' after
// its first character.
bool has_extension(const fs::path& p) {
    const std::string name = p.filename().string();
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('.', 1) != std::string::npos;
}

std::size_t component_count(const fs::path& p) {
    std::size_t n = 0;
    for (const auto& part : p) {
        if (!part.empty()) ++n;
    }
    return n;
}

bool exists_any(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

Result<LayoutText, ConfigError> Layout::stringified_from_default_assets(const fs::path& name) {
    const std::string text = name.string();
    for (const auto& b : BUILT_INS) {
        if (b.name != text) continue;
        LayoutText out{std::string(b.label), asset(b.file), std::nullopt};
        if (!b.swap_file.empty()) out.swap = std::make_pair(std::string(b.swap_label), asset(b.swap_file));
        return out;
    }
    return Err(ConfigError{IoPathError{"The layout was not found", text}});
}

Result<LayoutText, ConfigError> Layout::stringified_from_path(const fs::path& path) {
    Fd file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) {
        file.fd = ::open(with_extension(path, ".kdl").c_str(), O_RDONLY | O_CLOEXEC);
        if (file.fd < 0) return Err(ConfigError{IoPathError{os_error_text(errno), path.string()}});
    }
    LayoutText out;
    out.source_name = path.string();

    Fd swap;
    const fs::path swap_path = with_extension(path, ".swap.kdl");
    swap.fd = ::open(swap_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (swap.fd >= 0) {
        std::string swap_text;
        if (!read_all(swap.fd, swap_text)) out.swap = std::make_pair(swap_path.string(), std::move(swap_text));
    }

    if (auto err = read_all(file.fd, out.text)) return Err(ConfigError{IoPathError{*err, path.string()}});
    return out;
}

Result<LayoutText, ConfigError> Layout::stringified_from_dir(const fs::path& name, const std::optional<fs::path>& layout_dir) {
    if (layout_dir) {
        if (exists_any(with_extension(*layout_dir / name, ".kdl"))) return stringified_from_path(*layout_dir / name);
        return stringified_from_default_assets(name);
    }
    if (name.is_absolute()) return stringified_from_path(name);
    if (!name.empty() && (exists_any(name) || exists_any(with_extension(name, ".kdl")))) {
        return stringified_from_path(name);
    }
    if (const auto config_dir = find_default_config_dir()) return stringified_from_path(*config_dir / name);
    return stringified_from_default_assets(name);
}

Result<LayoutText, ConfigError> Layout::stringified_from_path_or_default(const std::optional<fs::path>& layout_path,
                                                  const std::optional<fs::path>& layout_dir) {
    if (layout_path) {
        if (has_extension(*layout_path) || component_count(*layout_path) > 1) return stringified_from_path(*layout_path);
        return stringified_from_dir(*layout_path, layout_dir);
    }
    if (layout_dir && exists_any(*layout_dir / "default.kdl")) return stringified_from_dir("default", layout_dir);
    return stringified_from_default_assets("halcyra");
}

Result<std::string, ConfigError> Layout::stringified_from_url(const std::string& url) {
    auto text = Downloader::download_without_cache_blocking(url);
    if (!text) return Err(ConfigError{ConfigError::Download{text.error().message()}});
    return std::move(text.value());
}

Result<std::pair<Layout, Config>, ConfigError> Layout::from_path_or_default(
    const std::optional<fs::path>& layout_path, const std::optional<fs::path>& layout_dir, const Config& config) {
    auto text = stringified_from_path_or_default(layout_path, layout_dir);
    if (!text) return Err(text.error());
    auto layout = from_kdl(text->text, text->source_name, text->swap, std::nullopt);
    if (!layout) return Err(layout.error());
    // Configuration nodes at the top level of a layout file take effect.
    auto merged = Config::from_kdl(text->text, config);
    if (!merged) return Err(merged.error());
    return std::pair<Layout, Config>{std::move(layout.value()), std::move(merged.value())};
}

Result<Layout, ConfigError> Layout::from_path_or_default_without_config(
    const std::optional<fs::path>& layout_path, const std::optional<fs::path>& layout_dir) {
    auto text = stringified_from_path_or_default(layout_path, layout_dir);
    if (!text) return Err(text.error());
    return Layout::from_kdl(text->text, text->source_name, text->swap, std::nullopt);
}

Result<Layout, ConfigError> Layout::from_layout_info(const std::optional<fs::path>& layout_dir,
                                                     const LayoutInfo& info) {
    using Info = LayoutInfo;
    if (const auto* b = std::get_if<Info::BuiltIn>(&info.value)) {
        auto text = stringified_from_default_assets(b->name);
        if (!text) return Err(text.error());
        return Layout::from_kdl(text->text, text->source_name, text->swap, std::nullopt);
    }
    if (const auto* f = std::get_if<Info::File>(&info.value)) {
        std::optional<fs::path> dir = layout_dir;
        if (!dir) {
            if (const auto config = find_default_config_dir()) dir = *config / "layouts";
        }
        auto text = stringified_from_dir(f->path, dir);
        if (!text) return Err(text.error());
        return Layout::from_kdl(text->text, text->source_name, text->swap, std::nullopt);
    }
    if (const auto* u = std::get_if<Info::Url>(&info.value)) {
        auto text = stringified_from_url(u->url);
        if (!text) return Err(text.error());
        auto layout = Layout::from_kdl(text.value(), u->url, std::nullopt, std::nullopt);
        if (layout) layout.value().start_every_command_suspended();
        return layout;
    }
    return Layout::from_kdl(std::get<Info::Stringified>(info.value).text, std::nullopt, std::nullopt, std::nullopt);
}

std::pair<std::vector<LayoutInfo>, std::vector<LayoutWithError>> Layout::list_available_layouts(
    const std::optional<fs::path>& layout_dir, const std::optional<std::string>& default_layout_name) {
    using Info = LayoutInfo;
    // The summaries of the folder's files come from this model.
    install_layout_services();
    std::vector<Info> found;
    std::vector<LayoutWithError> failed;
    std::optional<fs::path> dir = layout_dir;
    if (!dir) {
        if (const auto config = find_default_config_dir()) dir = *config / "layouts";
    }
    std::error_code ec;
    if (dir) {
        for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path path = *dir / it->path().filename();
            std::string ext = path.extension().string();
            for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (ext != ".kdl") continue;
            const std::string stem = path.stem().string();
            const std::string name = is_valid_utf8(stem) ? stem : std::string();
            auto layout = from_path_or_default_without_config(path, dir);
            if (layout) {
                found.push_back(Info{Info::File{name, LayoutMetadata::from(path)}});
                continue;
            }
            if (const auto* kdl_error = layout.error().kdl_error()) {
                std::string source;
                Fd fd;
                fd.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd.fd < 0 || read_all(fd.fd, source)) source.clear();
                const std::string file_name = is_valid_utf8(path.string()) ? path.string() : "unknown";
                failed.push_back({name, LayoutParsingError{LayoutParsingError::KdlError{*kdl_error, file_name, source}}});
            } else {
                failed.push_back({name, LayoutParsingError{LayoutParsingError::SyntaxError{}}});
            }
        }
    }
    for (const char* builtin : {"default", "halcyra", "halcyra-host", "hy-dashboard", "hy-workflow", "hy-marbles", "hy-research"}) {
        found.push_back(Info{Info::BuiltIn{builtin}});
    }
    const auto name_of = [](const Info& info) -> std::string {
        if (const auto* f = std::get_if<Info::File>(&info.value)) return f->path;
        if (const auto* b = std::get_if<Info::BuiltIn>(&info.value)) return b->name;
        return {};
    };
    std::erase_if(found, [&](const Info& info) { return name_of(info) == "halcyra-host"; });
    const std::string preferred = default_layout_name.value_or("default");
    std::stable_sort(found.begin(), found.end(), [&](const Info& a, const Info& b) {
        const bool a_default = name_of(a) == preferred;
        const bool b_default = name_of(b) == preferred;
        if (a_default != b_default) return a_default;
        if (a_default) return false;
        return name_of(a) < name_of(b);
    });
    return {std::move(found), std::move(failed)};
}

std::string stringified_classic_from_assets() { return asset("classic.kdl"); }
std::string stringified_classic_swap_from_assets() { return asset("classic.swap.kdl"); }
std::string stringified_welcome_from_assets() { return asset("welcome.kdl"); }
std::string stringified_ruvazur_swap_from_assets() { return asset("ruvazur.swap.kdl"); }
std::string stringified_hy_workflow_from_assets() { return asset("hy-workflow.kdl"); }
std::string stringified_hy_research_from_assets() { return asset("hy-research.kdl"); }

}  // namespace korrin
