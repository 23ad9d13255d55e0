// hy-warden: the mission-control panels as plain text, once or on a cadence.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <thread>

#include <CLI/CLI.hpp>

#include "hoc/config.hpp"
#include "hoc/warden_text.hpp"

namespace {

namespace fs = std::filesystem;
using namespace hoc;

struct LoadError {
    std::string context;
    std::string cause;
};

std::variant<warden::MissionSnapshot, LoadError> load_snapshot(const std::optional<std::string>& state_root,
                                                              const std::optional<std::string>& artifact_root) {
    fs::path root = state_root ? fs::path(*state_root) : config::default_state_root();
    fs::path artifacts = artifact_root ? fs::path(*artifact_root) : mission_control::default_artifact_root();
    auto state = ControlPlaneState::load(root);
    if (!state) return LoadError{"failed to load control-plane state from " + root.string(), state.error().describe()};
    return warden::MissionSnapshot{root, artifacts, MissionControlState::build(*state, artifacts)};
}

int report(const LoadError& e) {
    std::cerr << "Error: " << e.context << "\n\nCaused by:\n    " << e.cause << "\n";
    return 1;
}

void write_out(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Standalone Mission Control snapshot renderer", "hy-warden"};
    app.set_version_flag("-V,--version", "hy-warden 0.1.1");
    app.fallthrough();
    std::optional<std::string> state_root, artifact_root;
    app.add_option("--state-root", state_root)->type_name("DIR");
    app.add_option("--artifact-root", artifact_root)->type_name("DIR");
    auto* status = app.add_subcommand("status", "Render all Mission Control panels");
    auto* wave = app.add_subcommand("wave", "Render the wave atlas panel");
    std::optional<std::string> agent_name, skill_name;
    auto* agent = app.add_subcommand("agent", "Render per-agent stats, optionally filtered by agent name");
    agent->add_option("NAME", agent_name);
    auto* skill = app.add_subcommand("skill", "Render per-skill stats, optionally filtered by skill name");
    skill->add_option("NAME", skill_name);
    std::string since = "24h";
    auto* failures = app.add_subcommand("failures", "Render the failure board");
    failures->add_option("--since", since)->capture_default_str();
    auto* button = app.add_subcommand("button", "Render the operator action queue");
    auto* health = app.add_subcommand("health", "Render fleet health");
    std::uint64_t interval = 2;
    auto* watch = app.add_subcommand("watch", "Re-render Mission Control on a polling cadence");
    watch->add_option("--interval-secs", interval)->capture_default_str();
    app.require_subcommand(0, 1);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "error: " << e.what() << "\n\n" << app.help() ;
        return 2;
    }

    if (watch->parsed()) {
        std::uint64_t every = std::max<std::uint64_t>(interval, 1);
        if (!::isatty(STDOUT_FILENO)) {
            auto snap = load_snapshot(state_root, artifact_root);
            if (auto* e = std::get_if<LoadError>(&snap)) return report(*e);
            write_out(warden::render_status(std::get<0>(snap)));
            write_out("watch requested in non-TTY mode; printed one snapshot and stopped.\n");
            return 0;
        }
        while (true) {
            auto snap = load_snapshot(state_root, artifact_root);
            if (auto* e = std::get_if<LoadError>(&snap)) return report(*e);
            write_out("\x1b[2J\x1b[H");
            write_out(warden::render_status(std::get<0>(snap)));
            write_out("watching every " + std::to_string(every) + "s; press Ctrl-C to stop\n");
            std::this_thread::sleep_for(std::chrono::seconds(every));
        }
    }

    auto loaded = load_snapshot(state_root, artifact_root);
    if (auto* e = std::get_if<LoadError>(&loaded)) return report(*e);
    const auto& snap = std::get<0>(loaded);
    const auto& m = snap.state;
    std::string text;
    if (wave->parsed()) text = warden::render_single(snap, warden::render_wave_atlas(m.wave_atlas));
    else if (agent->parsed())
        text = warden::render_single(snap, warden::render_agent_stats(warden::filter_by(m.agent_stats, agent_name,
                                                                                       [](const auto& r) { return r.agent; })));
    else if (skill->parsed())
        text = warden::render_single(snap, warden::render_skill_stats(warden::filter_by(m.skill_stats, skill_name,
                                                                                       [](const auto& r) { return r.skill; })));
    else if (failures->parsed()) {
        std::string board = warden::render_failure_board("Failure board (" + since + ")", m.failures);
        if (since != "24h") board += "note: MissionControlState currently exposes the canonical 24h failure window.\n\n";
        text = warden::render_single(snap, board);
    } else if (button->parsed()) text = warden::render_single(snap, warden::render_action_queue(m.action_queue));
    else if (health->parsed()) text = warden::render_single(snap, warden::render_fleet_health(m.fleet_health));
    else {
        (void)status;
        text = warden::render_status(snap);
    }
    write_out(text);
    return 0;
}
