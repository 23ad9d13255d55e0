#include "app/reports.hpp"
#include "app/settings_config.hpp"
#include "http/text.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include <platform/environment.hpp>
#include <reader/control_plane.hpp>

#include "http/message.hpp"

namespace hy::web::app {

namespace fs = std::filesystem;

namespace {

using text::trim;

std::string_view unquote(std::string_view s, char q) {
    if (s.size() >= 2 && s.front() == q && s.back() == q) return s.substr(1, s.size() - 2);
    return s;
}

bool ends_with_ci(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && http::iequals(s.substr(s.size() - suffix.size()), suffix);
}

// The config file is small; anything larger than this is not ours.
constexpr std::uintmax_t MAX_CONFIG_BYTES = 1 << 20;

}  // namespace

// One rule for where config.toml lies, the settings' own.
fs::path product_config_path() { return settings_config::product_config_path(platform::process_env); }

fs::path configured_cartolin_reports_dir() {
    if (auto v = platform::process_env("HALCYRA_CARTOLIN_REPORTS"); v && !v->empty()) return *v;
    fs::path cfg = product_config_path();
    struct stat st {};
    if (!cfg.empty() && ::lstat(cfg.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uintmax_t>(st.st_size) <= MAX_CONFIG_BYTES) {
        std::ifstream in(cfg);
        std::string line;
        while (std::getline(in, line)) {
            std::string_view l = trim(line);
            if (l.empty() || l[0] == '#' || l[0] == '[') continue;
            auto eq = l.find('=');
            if (eq == std::string_view::npos || trim(l.substr(0, eq)) != "cartolin_reports") continue;
            std::string_view v = trim(unquote(unquote(trim(l.substr(eq + 1)), '"'), '\''));
            if (!v.empty()) return fs::path(std::string(v));
            break;
        }
    }
    return hy::control::reader::halcyra_home() / "cartolin/reports";
}

std::vector<std::string> list_cartolin_report_documents(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    // A listing is capped so a huge folder cannot stall every page.
    for (std::size_t seen = 0; !ec && it != end && seen < 4096; it.increment(ec), ++seen) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || !http::valid_utf8(name)) continue;
        if (!(ends_with_ci(name, ".md") || ends_with_ci(name, ".markdown") || ends_with_ci(name, ".html") ||
              ends_with_ci(name, ".htm")))
            continue;
        std::error_code sec;
        if (!fs::is_regular_file(it->symlink_status(sec)) || sec) continue;
        out.push_back(std::move(name));
    }
    // ASCII letters folded first, so a listing reads alphabetically; the
    // names themselves break ties, capitals first.
    auto folded = [](const std::string& n) {
        std::string f = n;
        for (auto& c : f)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return f;
    };
    std::stable_sort(out.begin(), out.end(), [&](const std::string& a, const std::string& b) {
        auto fa = folded(a), fb = folded(b);
        return fa != fb ? fa < fb : a < b;
    });
    return out;
}

}  // namespace hy::web::app
