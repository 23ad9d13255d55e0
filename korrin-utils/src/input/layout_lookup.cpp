#include "input/layout_lookup.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <array>

#include "input/layout_builtin_files.hpp"
#include "input/utf8_check.hpp"

namespace korrin {
namespace fs = std::filesystem;
using prereq::ConfigError;
using prereq::IoPathError;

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

LayoutTextResult stringified_from_default_assets(const fs::path& name) {
    const std::string text = name.string();
    for (const auto& b : BUILT_INS) {
        if (b.name != text) continue;
        LayoutText out{std::string(b.label), asset(b.file), std::nullopt};
        if (!b.swap_file.empty()) out.swap = std::make_pair(std::string(b.swap_label), asset(b.swap_file));
        return out;
    }
    return prereq::Err(ConfigError{IoPathError{"The layout was not found", text}});
}

LayoutTextResult stringified_from_path(const fs::path& path) {
    Fd file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) {
        file.fd = ::open(with_extension(path, ".kdl").c_str(), O_RDONLY | O_CLOEXEC);
        if (file.fd < 0) return prereq::Err(ConfigError{IoPathError{os_error_text(errno), path.string()}});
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

    if (auto err = read_all(file.fd, out.text)) return prereq::Err(ConfigError{IoPathError{*err, path.string()}});
    return out;
}

LayoutTextResult stringified_from_dir(const fs::path& name, const std::optional<fs::path>& layout_dir) {
    if (layout_dir) {
        if (exists_any(with_extension(*layout_dir / name, ".kdl"))) return stringified_from_path(*layout_dir / name);
        return stringified_from_default_assets(name);
    }
    if (name.is_absolute()) return stringified_from_path(name);
    if (!name.empty() && (exists_any(name) || exists_any(with_extension(name, ".kdl")))) {
        return stringified_from_path(name);
    }
    if (const auto config_dir = prereq::find_default_config_dir()) return stringified_from_path(*config_dir / name);
    return stringified_from_default_assets(name);
}

LayoutTextResult stringified_from_path_or_default(const std::optional<fs::path>& layout_path,
                                                  const std::optional<fs::path>& layout_dir) {
    if (layout_path) {
        if (has_extension(*layout_path) || component_count(*layout_path) > 1) return stringified_from_path(*layout_path);
        return stringified_from_dir(*layout_path, layout_dir);
    }
    if (layout_dir && exists_any(*layout_dir / "default.kdl")) return stringified_from_dir("default", layout_dir);
    return stringified_from_default_assets("halcyra");
}

prereq::Result<std::string, ConfigError> stringified_from_url(const std::string& url) {
    auto text = prereq::download_without_cache_blocking(url);
    if (!text) return prereq::Err(ConfigError{ConfigError::Download{text.error()}});
    return std::move(text.value());
}

std::string stringified_classic_from_assets() { return asset("classic.kdl"); }
std::string stringified_classic_swap_from_assets() { return asset("classic.swap.kdl"); }
std::string stringified_welcome_from_assets() { return asset("welcome.kdl"); }
std::string stringified_ruvazur_swap_from_assets() { return asset("ruvazur.swap.kdl"); }
std::string stringified_hy_workflow_from_assets() { return asset("hy-workflow.kdl"); }
std::string stringified_hy_research_from_assets() { return asset("hy-research.kdl"); }

}  // namespace korrin
