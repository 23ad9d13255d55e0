#include "input/layout_prereqs.hpp"

#include <array>
#include <limits>

namespace korrin::prereq {
namespace {

// The standard unsigned-integer texts: digits only, one leading '+'.
Result<std::size_t, std::string> parse_unsigned(std::string_view text) {
    if (text.empty()) return Err(std::string("cannot parse integer from empty string"));
    std::string_view digits = text;
    if (digits[0] == '+') {
        digits.remove_prefix(1);
        if (digits.empty()) return Err(std::string("invalid digit found in string"));
    }
    std::size_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return Err(std::string("invalid digit found in string"));
        const auto d = static_cast<std::size_t>(c - '0');
        if (v > (std::numeric_limits<std::size_t>::max() - d) / 10) {
            return Err(std::string("number too large to fit in target type"));
        }
        v = v * 10 + d;
    }
    return v;
}

std::vector<std::string> components(const std::filesystem::path& p) {
    std::vector<std::string> out;
    for (const auto& part : p) {
        const std::string s = part.string();
        if (s.empty() || s == ".") continue;
        out.push_back(s);
    }
    return out;
}

}  // namespace

Result<PercentOrFixed, std::string> PercentOrFixed::from_str(std::string_view text) {
    if (!text.empty() && text.back() == '%') {
        auto n = parse_unsigned(text.substr(0, text.size() - 1));
        if (!n) return Err(n.error());
        if (n.value() > 100) return Err(std::string("Percent must be between 0 and 100"));
        return PercentOrFixed::Percent(n.value());
    }
    auto n = parse_unsigned(text);
    if (!n) return Err(n.error());
    return PercentOrFixed::Fixed(n.value());
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    // A leading "/" is a component of its own, so absolute and relative differ.
    return components(a) == components(b);
}

bool same_path(const std::optional<std::filesystem::path>& a, const std::optional<std::filesystem::path>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || same_path(*a, *b);
}

std::string ConfigError::message() const {
    return std::visit(
        [](const auto& k) -> std::string {
            using T = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<T, KdlError>) {
                return k.error_message;
            } else if constexpr (std::is_same_v<T, IoPathError>) {
                return "IoError: " + k.error + ", File: " + k.path;
            } else if constexpr (std::is_same_v<T, FromUtf8>) {
                return "FromUtf8Error: " + k.text;
            } else {
                return k.text;
            }
        },
        kind);
}

std::string PluginsConfigError::display() const {
    switch (kind) {
        case Kind::DuplicatePlugins:
            return "Duplication in plugin tag names is not allowed: '" + payload + "'";
        case Kind::InvalidUrl:
            return "Failed to parse url: " + payload;
        case Kind::InvalidUrlScheme:
            return "Only 'file:', 'http(s):', 'hy-loom:' and legacy 'korrin:' url schemes are supported for plugin "
                   "lookup. '" + payload + "' does not match either.";
        case Kind::InvalidPluginLocation:
            return "Could not find plugin at the path: '" + payload + "'";
    }
    return payload;
}

namespace {
LogSink g_log_sink = nullptr;
}  // namespace

void set_log_sink(LogSink sink) { g_log_sink = sink; }

void log_at(LogLevel level, const std::string& target, const std::string& message) {
    if (g_log_sink) g_log_sink(level, target, message);
}

namespace {
ConfigDirFinder g_config_dir_finder = nullptr;
Downloader g_downloader = nullptr;
}  // namespace

void set_config_dir_finder(ConfigDirFinder finder) { g_config_dir_finder = finder; }

std::optional<std::filesystem::path> find_default_config_dir() {
    return g_config_dir_finder ? g_config_dir_finder() : std::nullopt;
}

void set_downloader(Downloader downloader) { g_downloader = downloader; }

Result<std::string, std::string> download_without_cache_blocking(const std::string& url) {
    if (!g_downloader) return Err(std::string("RequestError: no downloader is available to fetch ") + url);
    return g_downloader(url);
}

bool is_host_home_command(const std::filesystem::path& command, const std::vector<std::string>& args) {
    static constexpr std::array<std::string_view, 7> ROUTES = {
        "host", "host-dashboard", "host-runs", "host-config", "host-doctor", "host-projects", "host-hoc"};
    const std::string program = command.filename().string();
    if (program != "hoc" && program != "hy-o") return false;
    if (args.size() < 2) return false;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "--view") continue;
        for (auto route : ROUTES) {
            if (args[i + 1] == route) return true;
        }
    }
    return false;
}

}  // namespace korrin::prereq
