// Runs one plugin module headless: loads it, feeds it scripted events and
// prints what it renders and the commands it sends. A script line is one of
//   resize ROWS COLS        render at a new size
//   mode NAME               a mode change (normal, locked, pane, tab, ...)
//   tabs NAME[*] ...        the tab list; '*' marks the active tab
//   session NAME            the session name of the next mode change
//   key CHAR | key ctrl CHAR | key NAMED(enter, esc, tab, up, down, left, right, backspace)
//   click COLUMN [LINE]     a left click
//   message NAME [PAYLOAD]  a custom message
//   pipe NAME [PAYLOAD]     a pipe message
// Empty lines and lines starting with '#' are skipped.
#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "hy/wasm/module.h"
#include "korrin_tile/wire.hpp"
#include "plugins/event_wire.hpp"
#include "plugins/host_commands.hpp"
#include "plugins/plugin_loader.hpp"
#include "plugins/running_plugin.hpp"

using namespace korrin;
using namespace korrin::plugins;

namespace {

std::optional<InputMode> mode_named(const std::string& name) {
    static const char* NAMES[] = {"normal", "locked", "resize", "pane",       "tab",         "scroll",  "entersearch",
                                  "search", "renametab", "renamepane", "session", "move", "prompt", "tmux"};
    for (std::size_t i = 0; i < std::size(NAMES); ++i) {
        if (name == NAMES[i]) return static_cast<InputMode>(i);
    }
    return std::nullopt;
}

std::optional<KeyWithModifier> key_named(std::istringstream& in) {
    std::string word;
    in >> word;
    KeyModifiers mods;
    if (word == "ctrl" || word == "alt") {
        mods.insert(word == "ctrl" ? KeyModifier::Ctrl : KeyModifier::Alt);
        in >> word;
    }
    using K = BareKey::Kind;
    static const std::pair<const char*, K> NAMED[] = {{"enter", K::Enter}, {"esc", K::Esc},   {"tab", K::Tab},
                                                      {"up", K::Up},       {"down", K::Down}, {"left", K::Left},
                                                      {"right", K::Right}, {"backspace", K::Backspace}};
    for (auto [n, k] : NAMED) {
        if (word == n) return KeyWithModifier(BareKey::of(k), mods);
    }
    if (word.size() == 1) return KeyWithModifier(BareKey::character(static_cast<unsigned char>(word[0])), mods);
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Runs a plugin module with scripted events and prints its renders"};
    std::string module_path, script_path;
    std::size_t rows = 1, cols = 80;
    std::vector<std::string> config;
    app.add_option("module", module_path, "the .wasm file")->required();
    app.add_option("--script", script_path, "script file (default: standard input)");
    app.add_option("--rows", rows, "initial rows");
    app.add_option("--cols", cols, "initial columns");
    app.add_option("--config", config, "configuration entries KEY=VALUE");
    bool verbose = false;
    app.add_flag("--verbose", verbose, "show the host's log lines");
    CLI11_PARSE(app, argc, argv);
    spdlog::set_level(verbose ? spdlog::level::debug : spdlog::level::off);

    auto bytes = read_plugin_file(module_path, MAX_PLUGIN_FILE_BYTES);
    if (!bytes) {
        std::cerr << "cannot read " << module_path << ": " << bytes.error().display() << "\n";
        return 1;
    }
    auto module = hy::wasm::compile(*bytes);
    if (!module) {
        std::cerr << "not a valid module: " << module.error().full_text() << "\n";
        return 1;
    }
    InstanceSetup setup;
    setup.env = std::make_shared<PluginEnv>();
    setup.env->display_name = module_path;
    setup.env->is_builtin = true;
    for (const auto& entry : config) {
        const auto eq = entry.find('=');
        setup.env->plugin_config.configuration.inner[entry.substr(0, eq)] =
            eq == std::string::npos ? "" : entry.substr(eq + 1);
    }
    setup.env->run_command = [](PluginEnv& env, std::span<const std::uint8_t> command) {
        std::int64_t name = 0;
        korrin_tile::wire::Reader r(command);
        while (auto f = r.next()) {
            if (f->number == 1) name = static_cast<std::int32_t>(f->value);
        }
        std::cout << "command: " << command_name(static_cast<std::int32_t>(name)).value_or(std::to_string(name))
                  << "\n";
        (void)run_plugin_command(env, command);
    };
    setup.size = Size{rows, cols};
    auto plugin = plugins::RunningPlugin::start(*module, setup);
    if (!plugin) {
        std::cerr << "failed to start: " << plugin.error().debug() << "\n";
        return 1;
    }
    plugins::RunningPlugin& p = **plugin;
    std::lock_guard lock(p.mutex);
    const auto show = [&](const char* why) {
        auto frame = p.render(rows, cols);
        if (!frame) {
            std::cout << "error: " << frame.error().display() << "\n";
            return;
        }
        std::string text;
        for (std::size_t i = 0; i < frame->size(); ++i) {
            const char c = (*frame)[i];
            if (c == '\r') continue;
            if (c == '\x1b') text += "\\e";
            else text.push_back(c);
        }
        std::cout << "--- " << why << " (" << rows << "x" << cols << ")\n" << text << "\n";
    };
    show("start");

    std::ifstream file;
    if (!script_path.empty()) file.open(script_path);
    std::istream& in = script_path.empty() ? std::cin : file;
    ModeInfo mode;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        std::optional<Event> event;
        if (verb == "resize") {
            words >> rows >> cols;
            show(line.c_str());
            continue;
        } else if (verb == "session") {
            std::string name;
            words >> name;
            mode.session_name = name;
            continue;
        } else if (verb == "mode") {
            std::string name;
            words >> name;
            auto m = mode_named(name);
            if (!m) {
                std::cout << "unknown mode " << name << "\n";
                continue;
            }
            mode.mode = *m;
            event = Event{ev::ModeUpdate{mode}};
        } else if (verb == "tabs") {
            std::vector<TabInfo> tabs;
            std::string name;
            while (words >> name) {
                TabInfo t;
                t.position = tabs.size();
                t.active = !name.empty() && name.back() == '*';
                t.name = t.active ? name.substr(0, name.size() - 1) : name;
                tabs.push_back(std::move(t));
            }
            event = Event{ev::TabUpdate{std::move(tabs)}};
        } else if (verb == "key") {
            auto key = key_named(words);
            if (!key) {
                std::cout << "unknown key in: " << line << "\n";
                continue;
            }
            event = Event{ev::Key{*key}};
        } else if (verb == "click") {
            PluginMouse mouse;
            mouse.kind = PluginMouse::Kind::LeftClick;
            words >> mouse.column >> mouse.line;
            event = Event{ev::Mouse{mouse}};
        } else if (verb == "message") {
            std::string name, payload;
            words >> name;
            std::getline(words >> std::ws, payload);
            event = Event{ev::CustomMessage{name, payload}};
        } else if (verb == "pipe") {
            std::string name, payload;
            words >> name;
            std::getline(words >> std::ws, payload);
            korrin_tile::wire::Writer w;
            w.text(4, name);
            w.text(5, payload);
            auto asks = p.pipe(w.data());
            if (!asks) std::cout << "error: " << asks.error().display() << "\n";
            else if (*asks) show(line.c_str());
            continue;
        } else {
            std::cout << "unknown line: " << line << "\n";
            continue;
        }
        if (!p.env().subscriptions->contains(event->type())) {
            std::cout << "(not subscribed to " << event->display() << ")\n";
            continue;
        }
        auto encoded = encode_event(*event);
        if (!encoded) continue;
        auto asks = p.update(*encoded);
        if (!asks) std::cout << "error: " << asks.error().display() << "\n";
        else if (*asks) show(line.c_str());
    }
    return 0;
}
