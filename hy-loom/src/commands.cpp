#include "commands.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>

#include <nlohmann/json.hpp>

#include "cli_client.hpp"
#include "client.hpp"
#include "consts.hpp"
#include "envs.hpp"
#include "log.hpp"
#include "sessions.hpp"

namespace hy_loom {

namespace fs = std::filesystem;
using namespace korrin;

namespace {

namespace ks = korrin::sessions;

// The registry's answers where a failed listing counts as no session.
std::vector<std::string> live_sessions() {
    auto names = ks::get_sessions_sorted_by_mtime();
    return names ? *names : std::vector<std::string>{};
}

bool session_exists(const std::string& name) {
    auto exists = ks::session_exists(name);
    return exists && *exists;
}

std::vector<std::string> resurrectable_sessions() { return ks::get_resurrectable_session_names(); }

std::optional<std::string> invalid_session_name(const std::string& name) {
    auto ok = ks::validate_session_name(name);
    if (ok) return std::nullopt;
    return ok.error();
}

[[noreturn]] void die(int status, const std::string& err, const std::string& out = "") {
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}

std::optional<std::string> env_session_name() {
    auto v = get_session_name();
    if (!v) return std::nullopt;
    return *v;
}

client::ClientArgs client_args_of(const CliArgs& args) {
    client::ClientArgs c;
    c.max_panes = args.max_panes;
    if (const auto* setup = args.command_as<cli::SetupCli>()) c.setup_clean = setup->clean;
    c.data_dir = args.data_dir;
    c.layout = args.layout;
    c.layout_string = args.layout_string;
    c.config = args.config;
    c.config_dir = args.config_dir;
    c.workspace_projection = args.workspace_projection;
    c.debug = args.debug;
    return c;
}

ConfigArgs config_args_of(const CliArgs& args) {
    ConfigArgs c;
    c.config = args.config;
    c.config_dir = args.config_dir;
    if (const auto* setup = args.command_as<cli::SetupCli>()) c.setup_clean = setup->clean;
    return c;
}

// Refuses a name that a live or saved session already uses.
void assert_session_ne(const std::string& name) {
    if (auto bad = invalid_session_name(name)) die(1, *bad + "\n");
    if (session_exists(name)) {
        die(1, "", "Session with name \"" + name +
                       "\" already exists. Use attach command to connect to it or specify a different name.\n");
    }
    auto saved = resurrectable_sessions();
    if (std::find(saved.begin(), saved.end(), name) != saved.end()) {
        die(1, "", "Session with name \"" + name +
                       "\" already exists, but is dead. Use the attach command to resurrect it or, the delete-session "
                       "command to kill it or specify a different name.\n");
    }
}

std::string generated_name_or_die() {
    auto name = ks::generate_unique_session_name();
    if (!name) die(1, "Failed to generate a unique session name, giving up\n");
    return *name;
}

std::string list_text(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += n + "\n";
    return out;
}

client::ClientInfo attach_with_session_name(const std::optional<std::string>& name, const Options& options, bool create) {
    using CI = client::ClientInfo;
    auto live = live_sessions();
    if (name && create) {
        if (std::find(live.begin(), live.end(), *name) != live.end()) return CI{CI::Attach{*name, options}};
        return CI{CI::New{*name, std::nullopt, std::nullopt}};
    }
    if (name) {
        if (std::find(live.begin(), live.end(), *name) != live.end()) return CI{CI::Attach{*name, options}};
        std::vector<std::string> matches;
        for (const auto& s : live) {
            if (s.rfind(*name, 0) == 0) matches.push_back(s);
        }
        if (matches.size() == 1) return CI{CI::Attach{matches.front(), options}};
        if (matches.empty()) die(1, "No session with the name '" + *name + "' found!\n");
        die(1, "", "Ambiguous selection: multiple sessions names start with '" + *name + "':\n" + list_text(matches));
    }
    if (live.size() == 1) return CI{CI::Attach{live.front(), options}};
    if (live.size() > 1) {
        std::fputs("Please specify the session to attach to, either by using the full name or a unique prefix.\nThe "
                   "following sessions are active:\n",
                   stdout);
        std::fflush(stdout);
        ks::list_sessions(ks::ListFlags{false, false, true});
    }
    if (create) return CI{CI::New{generated_name_or_die(), std::nullopt, std::nullopt}};
    die(1, "No active hy-loom sessions found.\n");
}

std::optional<fs::path> current_dir() {
    std::error_code ec;
    auto p = fs::current_path(ec);
    if (ec) return std::nullopt;
    return p;
}

}  // namespace

std::optional<std::string> name_from_folder(const std::string& folder_name, const std::vector<std::string>& taken) {
    std::string mapped;
    for (unsigned char c : folder_name) {
        bool keep = std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_';
        // Multi-byte characters count once: only their first byte maps.
        if (c >= 0x80 && (c & 0xc0) == 0x80) continue;
        mapped += keep && c < 0x80 ? static_cast<char>(c) : '-';
    }
    auto first = mapped.find_first_not_of("-.");
    if (first == std::string::npos) return std::nullopt;
    auto last = mapped.find_last_not_of("-.");
    mapped = mapped.substr(first, last - first + 1);
    if (invalid_session_name(mapped)) return std::nullopt;
    for (int i = 1; i <= 1000; ++i) {
        std::string candidate = i == 1 ? mapped : mapped + "-" + std::to_string(i);
        if (invalid_session_name(candidate)) continue;
        if (cli::validate_session(candidate).ok() &&
            std::find(taken.begin(), taken.end(), candidate) == taken.end()) {
            return candidate;
        }
    }
    return std::nullopt;
}

void start_client_with_initial_tab(const CliArgs& args, std::optional<std::size_t> tab) {
    using CI = client::ClientInfo;
    auto config = Config::try_from(config_args_of(args));
    if (!config) die(1, config.error().message() + "\n");
    Options options = config->options;
    if (const auto* o = args.command_as<cli::OptionsCommand>()) options = options.merge_from_cli(o->options);

    std::optional<LayoutInfo> layout;
    if (args.layout_string) layout = LayoutInfo{LayoutInfo::Stringified{*args.layout_string}};

    std::optional<ConnectToSession> reconnect;
    while (true) {
        CliArgs pass = args;
        client::FocusRequest focus;
        focus.tab_position = tab;
        focus.is_reconnect = reconnect.has_value();
        std::optional<fs::path> cwd;
        std::optional<LayoutInfo> pass_layout = layout;
        std::optional<CI> info;
        if (reconnect) {
            if (reconnect->layout) pass_layout = reconnect->layout;
            cwd = reconnect->cwd;
            if (reconnect->tab_position) focus.tab_position = static_cast<std::size_t>(*reconnect->tab_position);
            focus.pane = reconnect->pane_id;
            if (reconnect->name) {
                cli::sessions::Attach a;
                a.session_name = reconnect->name;
                a.create = !reconnect->expected_session_incarnation;
                pass.command = cli::Command{cli::Sessions{a}};
                pass.session.reset();
            } else {
                pass.command.reset();
                pass.session.reset();
                options.attach_to_session.reset();
            }
        }
        if (const auto* attach = pass.session_command_as<cli::sessions::Attach>()) {
            Options attach_options = options;
            if (attach->options) attach_options = attach_options.merge_from_cli(*attach->options);
            const bool create = attach->create || attach->create_background;
            if (attach->session_name && (attach->session_name->rfind("http://", 0) == 0 ||
                                         attach->session_name->rfind("https://", 0) == 0)) {
                die(2, "Remote sessions cannot be attached from this build.\n");
            }
            if (attach->index) {
                auto live = live_sessions();
                if (live.empty()) {
                    if (!create) die(1, "No active hy-loom sessions found.\n");
                    info = CI{CI::New{generated_name_or_die(), std::nullopt, std::nullopt}};
                } else if (*attach->index < live.size()) {
                    info = CI{CI::Attach{live[*attach->index], attach_options}};
                } else if (!create) {
                    die(1, "", "No session indexed by " + std::to_string(*attach->index) +
                                   " found. The following sessions are active:\n" +
                                   ks::format_sessions_with_index(live));
                } else {
                    info = CI{CI::New{generated_name_or_die(), std::nullopt, std::nullopt}};
                }
            } else if (attach->session_name) {
                const std::string& name = *attach->session_name;
                const bool exists = session_exists(name);
                auto saved = ks::resurrection_layout(name);
                if (!saved) die(2, saved.error() + "\n");
                if (create && !exists && !*saved) assert_session_ne(name);
                if (*saved && !exists) {
                    info = CI{CI::Resurrect{name, ks::session_layout_file(ks::SessionFolders::current(), name),
                                            attach->force_run_commands, cwd}};
                } else {
                    info = attach_with_session_name(attach->session_name, attach_options, create);
                }
            } else {
                info = attach_with_session_name(std::nullopt, attach_options, create);
            }
            if (auto current = std::getenv("KORRIN_SESSION_NAME"); current && info->session_name() == current) {
                die(1, "You are trying to attach to the current session (\"" + info->session_name() +
                           "\"). This is not supported.\n");
            }
            if (auto* n = std::get_if<CI::New>(&info->kind)) {
                n->cwd = cwd;
                n->layout = pass_layout;
            }
            focus.create_detached = attach->create_background;
        } else if (pass.session) {
            assert_session_ne(*pass.session);
            info = CI{CI::New{*pass.session, pass_layout, cwd}};
        } else if (options.session_name) {
            if (auto current = env_session_name(); current && *current == *options.session_name) {
                die(1, "You are trying to attach to the current session (\"" + *current +
                           "\"). hy-loom does not support nesting a session in itself.\n");
            }
            if (options.attach_to_session == std::optional<bool>(true)) {
                info = attach_with_session_name(options.session_name, options, true);
            } else {
                assert_session_ne(*options.session_name);
                info = CI{CI::New{*options.session_name, pass_layout, cwd}};
            }
        } else {
            auto live = live_sessions();
            if (live.size() == 1) {
                info = CI{CI::Attach{live.front(), options}};
            } else if (live.size() > 1) {
                std::fputs("Multiple hy-loom sessions are active. Choose one with `hy-loom attach <name>`:\n", stderr);
                std::fflush(stderr);
                ks::list_sessions(ks::ListFlags{false, false, true});
            } else {
                std::optional<std::string> name;
                if (auto dir = current_dir(); dir && !dir->filename().empty()) {
                    auto taken = live;
                    for (auto& s : resurrectable_sessions()) taken.push_back(s);
                    name = name_from_folder(dir->filename().string(), taken);
                }
                if (!name) name = generated_name_or_die();
                assert_session_ne(*name);
                info = CI{CI::New{*name, pass_layout, cwd}};
            }
        }
        reconnect = client::start_client(client::get_client_os_input(), client_args_of(pass), *config, options,
                                         std::move(*info), focus);
        if (!reconnect) return;
        if (reconnect->expected_session_incarnation &&
            (!reconnect->name || reconnect->name->rfind("http://", 0) == 0 || reconnect->name->rfind("https://", 0) == 0)) {
            die(2, "An admitted lifetime requires an exact native destination.\n");
        }
    }
}

SessionChoice choose_target_session(const std::vector<std::string>& live, const std::optional<std::string>& requested,
                                    const std::optional<std::string>& env_session, std::string_view prompt) {
    SessionChoice c;
    auto not_found = [&](const std::string& name) {
        c.err = "Session '" + name + "' not found. The following sessions are active:\n" + list_text(live);
        c.status = 1;
    };
    if (live.empty()) {
        c.err = "There is no active session!\n";
        c.status = 1;
    } else if (live.size() == 1) {
        if (requested && *requested != live.front()) {
            not_found(*requested);
        } else {
            c.target = live.front();
        }
    } else if (requested) {
        if (std::find(live.begin(), live.end(), *requested) != live.end()) {
            c.target = *requested;
        } else {
            not_found(*requested);
        }
    } else if (env_session) {
        c.target = *env_session;
    } else {
        c.err = std::string(prompt) + list_text(live);
        c.status = 1;
    }
    return c;
}

void send_action_to_session(CliAction action, const std::optional<std::string>& session,
                            const std::optional<Config>& config, std::optional<std::uint16_t> client_id) {
    auto choice = choose_target_session(
        live_sessions(), session, env_session_name(),
        "Please specify the session name to send actions to. The following sessions are active:\n");
    if (!choice.target) die(choice.status, choice.err);
    auto actions = actions_from_cli(std::move(action), config);
    if (!actions) {
        log_at(LogLevel::Error, "hy_loom::commands", "Error sending action: " + actions.error());
        die(2, actions.error() + "\n");
    }
    int status = client::start_cli_client(client::get_client_os_input(), *choice.target, std::move(*actions), client_id);
    std::fflush(stdout);
    std::exit(status);
}

void subscribe_to_session(const cli::SubscribeCli& sub, const std::optional<std::string>& session) {
    auto choice = choose_target_session(
        live_sessions(), session, env_session_name(),
        "Please specify the session name to subscribe to. The following sessions are active:\n");
    if (!choice.target) die(choice.status, choice.err);
    auto os = client::get_client_os_input();
    const fs::path dir = korrin_sock_dir();
    if (auto r = ensure_socket_runtime_dirs_in(dir, korrin_tmp_dir()); !r) {
        die(1, "hy-loom: cannot prepare the socket folder " + dir.string() + ": " + r.error().display() + "\n");
    }
    const fs::path socket = dir / *choice.target;
    if (auto message = client::socket_path_too_long(socket)) die(1, *message);
    os->connect_to_server(socket);
    ClientToServerMsg::SubscribeToPaneRenders req;
    std::set<std::string> pending;
    for (const auto& text : sub.pane_id) {
        auto id = PaneId::from_str(text);
        if (!id) die(2, "Invalid pane ID '" + text + "': " + id.error() + "\n");
        req.pane_ids.push_back(*id);
        pending.insert(id->to_string());
    }
    req.scrollback = sub.scrollback;
    req.ansi = sub.ansi;
    os->send_to_server(ClientToServerMsg{std::move(req)});
    const bool json = sub.format == cli::SubscribeFormat::Json;
    while (!pending.empty()) {
        auto msg = os->recv_from_server();
        if (!msg) break;
        if (auto* u = std::get_if<ServerToClientMsg::PaneRenderUpdate>(&msg->kind)) {
            std::string out;
            if (json) {
                nlohmann::json j;
                j["event"] = "pane_update";
                j["is_initial"] = u->is_initial;
                j["pane_id"] = u->pane_id.to_string();
                j["scrollback"] = u->scrollback ? nlohmann::json(*u->scrollback) : nlohmann::json(nullptr);
                j["viewport"] = u->viewport;
                out = j.dump() + "\n";
            } else {
                if (u->scrollback) {
                    for (const auto& l : *u->scrollback) out += l + "\n";
                }
                for (const auto& l : u->viewport) out += l + "\n";
            }
            std::fwrite(out.data(), 1, out.size(), stdout);
            std::fflush(stdout);
        } else if (auto* c = std::get_if<ServerToClientMsg::SubscribedPaneClosed>(&msg->kind)) {
            pending.erase(c->pane_id.to_string());
            if (json) {
                nlohmann::json j;
                j["event"] = "pane_closed";
                j["pane_id"] = c->pane_id.to_string();
                std::string out = j.dump() + "\n";
                std::fwrite(out.data(), 1, out.size(), stdout);
                std::fflush(stdout);
            }
        } else if (std::holds_alternative<ServerToClientMsg::Exit>(msg->kind)) {
            break;
        } else if (auto* e = std::get_if<ServerToClientMsg::LogError>(&msg->kind)) {
            die(2, list_text(e->lines));
        }
    }
    os->send_to_server(ClientToServerMsg{ClientToServerMsg::ClientLeft{}});
}

namespace {

bool confirm(const std::string& warning) {
    std::fputs(warning.c_str(), stdout);
    while (true) {
        std::fputs("Do you want to continue? [y/n] ", stdout);
        std::fflush(stdout);
        std::string answer;
        if (!std::getline(std::cin, answer)) return false;
        if (answer == "y" || answer == "Y" || answer == "yes") return true;
        if (answer == "n" || answer == "N" || answer == "no") return false;
    }
}

}  // namespace

void run_session_command(const CliArgs& args, const cli::Sessions& command) {
    using namespace cli::sessions;
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, ListSessions>) {
                ks::list_sessions(ks::ListFlags{c.no_formatting, c.short_, c.reverse});
            } else if constexpr (std::is_same_v<T, ListAliases>) {
                auto config = Config::try_from(config_args_of(args));
                if (!config) die(1, config.error().message() + "\n");
                die(0, "", list_text(config->plugins.list()));
            } else if constexpr (std::is_same_v<T, KillSession>) {
                if (!c.target_session) die(1, "", "Please specify the session name to kill.\n");
                if (auto bad = invalid_session_name(*c.target_session)) die(1, *bad + "\n");
                ks::kill_session(*c.target_session, c.force);
                std::exit(0);
            } else if constexpr (std::is_same_v<T, DeleteSession>) {
                if (!c.target_session) die(1, "", "Please specify the session name to delete.\n");
                if (auto bad = invalid_session_name(*c.target_session)) die(1, *bad + "\n");
                ks::assert_dead_session(*c.target_session, c.force);
                ks::delete_session(*c.target_session, c.force);
                std::exit(0);
            } else if constexpr (std::is_same_v<T, KillAllSessions>) {
                auto live = ks::get_sessions();
                if (!live) {
                    auto kind = ks::io_kind(live.error());
                    die(1, std::string("Error occurred: ") + (kind ? ks::io_kind_name(*kind) : "Other") + "\n");
                }
                if (live->empty()) die(1, "No active hy-loom sessions found.\n");
                if (!c.yes && !confirm("WARNING: this action will kill all sessions.\n")) die(1, "", "Abort.\n");
                for (const auto& s : *live) {
                    auto outcome = ks::kill_session_outcome(s.name, true);
                    std::fputs(outcome.out.c_str(), stdout);
                    std::fputs(outcome.err.c_str(), stderr);
                }
                die(0, "");
            } else if constexpr (std::is_same_v<T, DeleteAllSessions>) {
                std::vector<std::string> names = resurrectable_sessions();
                if (c.force) {
                    for (const auto& s : live_sessions()) {
                        if (std::find(names.begin(), names.end(), s) == names.end()) names.push_back(s);
                    }
                }
                if (!c.yes && !confirm("WARNING: this action will delete all resurrectable sessions.\n")) {
                    die(1, "", "Abort.\n");
                }
                for (const auto& n : names) {
                    auto outcome = ks::delete_session_outcome(n, c.force);
                    std::fputs(outcome.out.c_str(), stdout);
                    std::fputs(outcome.err.c_str(), stderr);
                }
                die(0, "");
            } else if constexpr (std::is_same_v<T, Watch>) {
                auto live = live_sessions();
                std::string name;
                if (c.session_name) {
                    std::vector<std::string> matches;
                    for (const auto& s : live) {
                        if (s == *c.session_name) matches = {s};
                    }
                    if (matches.empty()) {
                        for (const auto& s : live) {
                            if (s.rfind(*c.session_name, 0) == 0) matches.push_back(s);
                        }
                    }
                    if (matches.empty()) die(1, "No session with the name '" + *c.session_name + "' found!\n");
                    if (matches.size() > 1) {
                        die(1, "Ambiguous selection: multiple sessions names start with '" + *c.session_name + "':\n" +
                                   list_text(matches));
                    }
                    name = matches.front();
                } else {
                    if (live.empty()) die(1, "No active hy-loom sessions found.\n");
                    if (live.size() > 1) die(1, "Please specify the session name to watch.\n");
                    name = live.front();
                }
                auto config = Config::try_from(config_args_of(args));
                if (!config) die(1, config.error().message() + "\n");
                using CI = client::ClientInfo;
                client::start_client(client::get_client_os_input(), client_args_of(args), *config, config->options,
                                     CI{CI::Watch{name, config->options}}, client::FocusRequest{});
            } else if constexpr (std::is_same_v<T, Visit>) {
                if (c.tab && *c.tab == 0) die(2, "--tab is one-based and must be at least 1\n");
                CliArgs copy = args;
                Attach a;
                a.session_name = c.session_name;
                copy.command = cli::Command{cli::Sessions{a}};
                start_client_with_initial_tab(copy, c.tab);
            } else {
                die(1, "This command is not available in this build.\n");
            }
        },
        command);
}

}  // namespace hy_loom
