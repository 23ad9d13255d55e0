// The settings page: the product's folders, the values config.toml holds for
// the keys the settings save owns, and the stored repository remotes, in one
// form posted to /api/settings.
#include <platform/environment.hpp>
#include <reader/control_plane.hpp>

#include "app/pages.hpp"
#include "app/settings_config.hpp"
#include "chrome/chrome.hpp"
#include "html/writer.hpp"
#include "http/message.hpp"

namespace hy::web::app {

namespace sc = settings_config;
namespace fs = std::filesystem;

namespace {

std::string path_text(const fs::path& p) { return http::lossy_utf8(p.string()); }

fs::path runtime_home(const platform::EnvLookup& env) {
    if (auto v = env("HALCYRA_RUNTIME_HOME"); v && !v->empty()) return *v;
    if (auto v = env("XDG_DATA_HOME"); v && !v->empty()) return fs::path(*v) / "halcyra";
    auto home = env("HOME");
    return fs::path(home && !home->empty() ? *home : std::string(".")) / ".local" / "share" / "halcyra";
}

// A remote with user information after "://" is not shown.
std::string shown_remote(const std::string& remote) {
    auto sep = remote.find("://");
    if (sep == std::string::npos) return remote;
    std::string authority = remote.substr(sep + 3, remote.find_first_of("/?#", sep + 3) - (sep + 3));
    return authority.find('@') != std::string::npos ? "[redacted]" : remote;
}

std::vector<std::pair<std::string, std::string>> repositories(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    auto lines = sc::split_lines(text);
    for (std::size_t i = 0; i < lines.size() && out.size() < 64; ++i) {
        auto name = sc::header_of(lines[i]);
        if (!name || name->size() < 15 || name->rfind("repositories.", 0) != 0) continue;
        std::string quoted = name->substr(13);
        std::string identity;
        if (quoted.size() >= 2 && quoted.front() == '\'' && quoted.back() == '\'') identity = quoted.substr(1, quoted.size() - 2);
        else if (quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"') identity = sc::unescape_basic(quoted.substr(1, quoted.size() - 2));
        else continue;
        std::string remote;
        for (std::size_t j = i + 1; j < lines.size() && !sc::header_of(lines[j]); ++j)
            if (sc::assignment_key(lines[j]) == "remote") remote = sc::decode_toml_value(lines[j].substr(lines[j].find('=') + 1));
        if (!remote.empty()) out.emplace_back(identity, shown_remote(remote));
    }
    return out;
}

void control_label(html::Writer& w, std::string_view label, std::string_view name, std::string_view maxlength,
                   std::string_view value) {
    w.open("label").leaf("span", {}, label);
    w.empty("input", {{"name", name}, {"maxlength", maxlength}, {"value", value}});
    w.close("label");
}

void panel_head(html::Writer& w, std::string_view id, std::string_view title) {
    w.open("div", {{"class", "control-panel-head"}}).leaf("h2", {{"id", id}}, title).close("div");
}

}  // namespace

std::string SettingsPage(RenderContext& ctx) {
    const auto& env = platform::process_env;
    fs::path config = sc::product_config_path(env);
    fs::path state = hy::control::reader::halcyra_home();
    fs::path runtime = runtime_home(env);
    auto read = sc::read_config_text(config);
    std::string text = read.error ? std::string() : read.value;
    auto value = [&](std::string_view table, std::string_view key) {
        return read.error ? std::string() : sc::table_value(text, table, key).value_or("");
    };
    std::string isolation = value("runtime.picking", "isolation");

    html::Writer w;
    w.open("div", {{"class", "server-console-shell route-page-shell"}, {"data-settings-room", "/settings"},
                   {"data-settings-path", "/settings"}});
    w.open("section", {{"class", "run-detail-header route-page-header"}})
        .open("div")
        .leaf("p", {{"class", "section-eyebrow"}}, "Machine")
        .leaf("h1", {{"class", "run-detail-title"}}, "Settings & config")
        .leaf("p", {{"class", "route-page-description"}}, "One room for the config file this product already reads and writes.")
        .close("div")
        .close("section");
    w.leaf("p", {{"class", "control-plane-meta"}, {"id", "settings-read-error"}}, read.error.value_or(""));
    w.open("form", {{"method", "post"}, {"action", "/api/settings"}});

    w.open("section", {{"class", "control-panel control-panel-wide"}, {"aria-label", "Paths"}});
    panel_head(w, "settings-paths", "Paths");
    for (auto [label, p] : {std::pair<const char*, const fs::path*>{"Config file", &config}, {"State home", &state},
                            {"Runtime home", &runtime}})
        w.open("p").leaf("span", {}, label).text(" ").leaf("code", {}, path_text(*p)).close("p");
    w.close("section");

    w.open("section", {{"class", "control-panel control-panel-wide"}, {"aria-label", "MCP"}});
    panel_head(w, "settings-mcp", "MCP");
    w.leaf("p", {{"class", "control-plane-meta"}}, "Served tool origins already stored in the [tools] table.");
    control_label(w, "hy-loom", "hy_loom_url", "2048", value("tools.hy-loom", "url"));
    control_label(w, "slack-console", "slack_console_url", "2048", value("tools.slack-console", "url"));
    w.close("section");

    w.open("section", {{"class", "control-panel control-panel-wide"}, {"aria-label", "Agents"}});
    panel_head(w, "settings-agents", "Agents");
    w.leaf("p", {{"class", "control-plane-meta"}}, "Default research agents. Stored as runtime.picking.research.default_agents.");
    control_label(w, "Default agents", "agents", "400", value("runtime.picking.research", "default_agents"));
    w.close("section");

    w.open("section", {{"class", "control-panel control-panel-wide"}, {"aria-label", "Defaults"}});
    panel_head(w, "settings-defaults", "Defaults");
    control_label(w, "Default permissions", "permissions", "64", value("runtime.picking", "permissions"));
    control_label(w, "Default runtime", "runtime", "64", value("runtime.picking", "runtime"));
    w.open("label").leaf("span", {}, "Isolation").open("select", {{"name", "isolation"}});
    for (const char* option : {"Worktrees", "vm", "cloud"}) {
        if (isolation == option) w.leaf("option", {{"value", option}, {"selected"}}, option);
        else w.leaf("option", {{"value", option}}, option);
    }
    w.close("select").close("label").close("section");

    w.open("section", {{"class", "control-panel control-panel-wide"}, {"aria-label", "Artifacts location"}});
    panel_head(w, "settings-artifacts", "Artifacts location");
    w.leaf("p", {{"class", "control-plane-meta"}}, "Canonical artifacts root.");
    w.open("p").leaf("code", {{"id", "artifacts-location"}}, path_text(state / "artifacts")).close("p");
    w.close("section");

    w.open("section", {{"class", "control-panel control-panel-wide"}, {"aria-label", "Git"}});
    panel_head(w, "settings-git", "Git");
    w.leaf("p", {{"class", "control-plane-meta"}}, "Repository remotes already stored as repositories.\"org/name\".remote.");
    w.open("ul");
    if (!read.error)
        for (const auto& [identity, remote] : repositories(text))
            w.open("li").leaf("code", {}, identity).leaf("span", {}, " " + remote).close("li");
    w.close("ul");
    control_label(w, "org/name", "git_identity", "200", "");
    control_label(w, "remote", "git_remote", "2048", "");
    w.close("section");

    w.open("p", {{"class", "server-console-links"}})
        .leaf("button", {{"type", "submit"}, {"class", "server-console-link server-console-link-primary"}}, "Save")
        .close("p");
    w.close("form").close("div");

    ctx.title("Settings & config - hy-server");
    ctx.meta("description", "Paths, MCP, agents, defaults, artifacts, and git in the existing Halcyra config file.");
    std::string body = w.take();
    return chrome::ServerFrame("settings", [&] { return body; }, chrome::ConsoleSection::Settings);
}

}  // namespace hy::web::app
