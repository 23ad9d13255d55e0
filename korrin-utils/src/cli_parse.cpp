// The generic reader: the root command with its global options and the
// top-level commands, declared onto the command-line parser, and the
// conversion of its result into `CliArgs`.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <iostream>
#include <limits>
#include <sstream>

#include "cli_table.hpp"
#include "input/utf8_check.hpp"

namespace korrin::cli {

namespace {

using K = ArgSpec::Kind;

// Options accepted after the top-level command as well, at any depth.
const std::vector<ArgSpec>& global_specs() {
    static const std::vector<ArgSpec> entries = [] {
        ArgSpec client_id{"client-id", K::Value, 0, "CLIENT_ID",
                          "Route CLI actions to this attached client instead of the last input client. Obtain the "
                          "socket-local ID from `action list-clients`; pane IDs are not client IDs"};
        client_id.check = [](const std::string& v) { return check_unsigned(v, 65535); };
        ArgSpec incarnation{"expected-session-incarnation", K::Value, 0, "EXPECTED_SESSION_INCARNATION",
                            "Internal admission guard: attach only to this exact native lifetime"};
        incarnation.hidden = true;
        ArgSpec projection{"workspace-projection", K::Value, 0, "WORKSPACE_PROJECTION",
                           "Internal correlation carried by a host-owned workspace visitor"};
        projection.hidden = true;
        return std::vector<ArgSpec>{client_id, incarnation, projection};
    }();
    return entries;
}

std::optional<std::string> not_empty(const std::string& v) {
    if (v.empty()) return std::string("a value is required but none was supplied");
    return std::nullopt;
}

std::vector<ArgSpec> root_specs() {
    auto path = [](std::string id, char s, std::string value_name, std::string help) {
        ArgSpec a{std::move(id), K::Value, s, std::move(value_name), std::move(help)};
        a.check = not_empty;
        return a;
    };
    ArgSpec max_panes{"max-panes", K::Value, 0, "MAX_PANES",
                      "Maximum panes on screen, caution: opening more panes will close old ones"};
    max_panes.check = [](const std::string& v) { return check_unsigned(v, std::numeric_limits<std::size_t>::max()); };
    ArgSpec server = path("server", 0, "SERVER", "Run server listening at the specified socket path");
    server.hidden = true;
    ArgSpec session{"session", K::Value, 's', "SESSION", "Specify name of a new session"};
    session.check = [](const std::string& v) -> std::optional<std::string> {
        if (!is_valid_utf8(v)) return std::string("invalid UTF-8");
        auto r = validate_session(v);
        if (!r) return r.error();
        return std::nullopt;
    };
    ArgSpec layout = path("layout", 'l', "LAYOUT",
                          "Name of a predefined layout inside the layout directory or the path to a layout file if "
                          "inside a session (or using the --session flag) will be added to the session as a new tab "
                          "or tabs, otherwise will start a new session");
    ArgSpec layout_string{"layout-string", K::Value, 0, "LAYOUT_STRING",
                          "Raw KDL layout string to use directly (instead of a file path) if inside a session (or "
                          "using the --session flag) will be added to the session as a new tab or tabs, otherwise "
                          "will start a new session"};
    layout_string.conflicts = {"layout", "new-session-with-layout"};
    std::vector<ArgSpec> entries = {
        max_panes,
        path("data-dir", 0, "DATA_DIR", "Change where hy-loom looks for plugins"),
        server,
        session,
    };
    // The global ones sit between --session and --layout in the table.
    for (const auto& g : global_specs()) entries.push_back(g);
    entries.push_back(layout);
    entries.push_back(layout_string);
    entries.push_back(path("new-session-with-layout", 'n', "NEW_SESSION_WITH_LAYOUT",
                         "Name of a predefined layout inside the layout directory or the path to a layout file Will "
                         "always start a new session, even if inside an existing session"));
    entries.push_back(path("config", 'c', "CONFIG", "Change where hy-loom looks for the configuration file"));
    entries.push_back(path("config-dir", 0, "CONFIG_DIR", "Change where hy-loom looks for the configuration directory"));
    entries.push_back(ArgSpec{"debug", K::Flag, 'd', "", "Specify emitting additional debug information"});
    entries.push_back(ArgSpec{"build-info", K::Flag, 0, "", "Print the embedded build provenance as JSON and exit"});
    entries.push_back(ArgSpec{"guest-workspace", K::Flag, 0, "",
                            "Spawn a content-only guest workspace (no rail/tab/status chrome). Used when the session "
                            "will be visited inside `halcyra-host`"});
    return entries;
}

std::vector<ArgSpec> setup_specs() {
    auto f = [](std::string id, std::string help) { return ArgSpec{std::move(id), K::Flag, 0, "", std::move(help)}; };
    auto v = [](std::string id, std::string name, std::string help) {
        return ArgSpec{std::move(id), K::Value, 0, std::move(name), std::move(help)};
    };
    return {
        f("dump-config", "Dump the default configuration file to stdout"),
        f("clean", "Disables loading of configuration file at default location, loads the defaults that hy-loom ships with"),
        f("check", "Checks the configuration of hy-loom and displays currently used directories"),
        v("dump-layout", "DUMP_LAYOUT", "Dump specified layout to stdout"),
        v("dump-swap-layout", "DUMP_SWAP_LAYOUT", "Dump the specified swap layout file to stdout"),
        ArgSpec{"dump-plugins", K::OptionalValue, 0, "DIR", "Dump the builtin plugins to DIR or \"DATA DIR\" if unspecified"},
        v("generate-completion", "SHELL", "Generates completion for the specified shell"),
        v("generate-auto-start", "SHELL", "Generates auto-start script for the specified shell"),
        f("install-halcyra-layouts",
          "Install / refresh the Halcyra layouts into the user's hy-loom layout directory. Resolution order for the "
          "framework root: `--halcyra-root` flag \xE2\x86\x92 `$HALCYRA_HOME` env \xE2\x86\x92 `which halcyra` walk-up. "
          "Idempotent"),
        v("halcyra-root", "PATH",
          "Explicit path to the Halcyra framework root (the directory containing `config/korrin/layouts/`). Used by "
          "`--install-halcyra-layouts`; overrides env / PATH lookup"),
    };
}

std::vector<ArgSpec> web_specs() {
    auto f = [](std::string id, char s, std::string help, std::vector<std::string> conflicts = {}) {
        ArgSpec a{std::move(id), K::Flag, s, "", std::move(help)};
        a.conflicts = std::move(conflicts);
        return a;
    };
    auto v = [](std::string id, std::string name, std::string help, std::vector<std::string> conflicts = {}) {
        ArgSpec a{std::move(id), K::Value, 0, std::move(name), std::move(help)};
        a.conflicts = std::move(conflicts);
        return a;
    };
    const std::vector<std::string> all = {"start", "status", "timeout", "daemonize", "server-startup-timeout",
                                          "create-token", "token-name", "create-read-only-token", "revoke-token",
                                          "revoke-all-tokens", "list-tokens", "ip", "port", "cert", "key"};
    auto all_but = [&](std::vector<std::string> except) {
        std::vector<std::string> out;
        for (const auto& a : all) {
            if (std::find(except.begin(), except.end(), a) == except.end()) out.push_back(a);
        }
        return out;
    };
    const std::vector<std::string> creating = {"start", "status", "timeout", "daemonize", "revoke-token",
                                               "revoke-all-tokens", "list-tokens", "ip", "port", "cert", "key"};
    ArgSpec timeout = v("timeout", "TIMEOUT", "Timeout in seconds for the status check (default: 30)");
    timeout.requires_ = {"status"};
    return {
        f("start", 0, "Start the server (default unless other arguments are specified)"),
        f("stop", 0, "Stop the server", all),
        f("status", 0, "Get the server status", {"start"}),
        timeout,
        f("daemonize", 'd', "Run the server in the background",
          {"status", "create-token", "revoke-token", "revoke-all-tokens"}),
        v("server-startup-timeout", "SERVER_STARTUP_TIMEOUT",
          "Timeout in seconds waiting for the server to start (default: 10)"),
        f("create-token", 0, "Create a login token for the web interface", creating),
        v("token-name", "TOKEN_NAME", "Optional name for the token"),
        f("create-read-only-token", 0, "Create a read-only login token", creating),
        v("revoke-token", "TOKEN NAME", "Revoke a login token by its name", all_but({"server-startup-timeout"})),
        f("revoke-all-tokens", 0, "Revoke all login tokens", all_but({"server-startup-timeout", "revoke-all-tokens"})),
        f("list-tokens", 0, "List token names and their creation dates",
          all_but({"server-startup-timeout", "list-tokens"})),
        v("ip", "IP", "The ip address to listen on locally for connections",
          {"create-token", "revoke-token", "revoke-all-tokens"}),
        v("port", "PORT", "The port to listen on locally for connections",
          {"create-token", "revoke-token", "revoke-all-tokens"}),
        v("cert", "CERT", "The path to the SSL certificate",
          {"status", "create-token", "revoke-token", "revoke-all-tokens"}),
        v("key", "KEY", "The path to the SSL key", {"status", "create-token", "revoke-token", "revoke-all-tokens"}),
    };
}

std::vector<ArgSpec> subscribe_specs() {
    ArgSpec pane{"pane-id", K::List, 'p', "PANE_ID",
                 "Pane ID(s) to subscribe to (e.g. terminal_1, plugin_2, or bare number like 1)"};
    pane.required = true;
    ArgSpec format{"format", K::Value, 'f', "FORMAT", "Output format"};
    format.check = [](const std::string& v) -> std::optional<std::string> {
        if (v == "raw" || v == "json") return std::nullopt;
        return fmt::format("'{}' isn't a valid value (possible values: raw, json)", v);
    };
    return {pane, ArgSpec{"scrollback", K::Value, 0, "SCROLLBACK", "Include scrollback lines in initial delivery"},
            format, ArgSpec{"ansi", K::Flag, 0, "", "Preserve ANSI styling in the output"}};
}

// A help formatter whose usage line is a fixed text.
class FixedUsageFormatter : public CLI::Formatter {
public:
    explicit FixedUsageFormatter(std::string usage) : usage_(std::move(usage)) {}
    std::string make_usage(const CLI::App*, std::string) const override { return "\nUSAGE:\n    " + usage_ + "\n"; }

private:
    std::string usage_;
};

// Everything the parser fills, kept alive for the conversion.
struct Declared {
    CLI::App root{std::string(PROGRAM_ABOUT), std::string(PROGRAM_NAME)};
    DeclaredArgs root_args;
    std::map<std::string, DeclaredArgs> commands;        // top-level and session commands
    std::map<std::string, DeclaredArgs> action_commands;  // action subcommands
    std::vector<std::pair<CLI::App*, DeclaredArgs>> globals;  // the global options below the root
    ParsedOptionArgs options_command;
    OptionArgsHolder attach_options;
    CLI::App* action = nullptr;
    CLI::App* repair = nullptr;
    DeclaredArgs repair_key_bindings;
    // The words after the first "--", for the chosen command's trailing argument.
    std::vector<std::string> trailing;
};

void add_globals_below(Declared& d, CLI::App& app) {
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
        DeclaredArgs args;
        std::vector<ArgSpec> entries;
        for (const auto& g : global_specs()) {
            // A command's own option of the same name takes precedence.
            if (sub->get_option_no_throw("--" + g.id) == nullptr) entries.push_back(g);
        }
        args.declare(*sub, entries);
        d.globals.emplace_back(sub, std::move(args));
        add_globals_below(d, *sub);
    }
}

void declare_all(Declared& d) {
    CLI::App& root = d.root;
    root.set_help_flag("-h,--help", "Print help information");
    root.set_version_flag("-V,--version", std::string(PROGRAM_NAME) + " " + std::string(PROGRAM_VERSION),
                          "Print version information");
    root.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    d.root_args.declare(root, root_specs());
    if (auto* config = root.get_option_no_throw("--config")) config->envname("HY_LOOM_CONFIG_FILE");
    if (auto* config_dir = root.get_option_no_throw("--config-dir")) config_dir->envname("HY_LOOM_CONFIG_DIR");

    CLI::App* options = root.add_subcommand("options", "Change the behaviour of hy-loom");
    declare_option_args(*options, d.options_command);
    CLI::App* setup = root.add_subcommand("setup", "Setup hy-loom and check its configuration");
    d.commands["setup"].declare(*setup, setup_specs());
    CLI::App* web = root.add_subcommand("web", "Run a web server to serve terminal sessions");
    d.commands["web"].declare(*web, web_specs());
    d.action = root.add_subcommand("action", "Send actions to a specific session");
    d.action->alias("ac");
    declare_action_subcommands(*d.action, d.action_commands);
    declare_session_commands(root, d.commands, d.attach_options);
    CLI::App* subscribe = root.add_subcommand("subscribe", "Subscribe to pane render updates (viewport and scrollback)");
    subscribe->formatter(std::make_shared<FixedUsageFormatter>(
        "hy-loom [--session <OTHER SESSION NAME>] subscribe [OPTIONS] --pane-id..."));
    d.commands["subscribe"].declare(*subscribe, subscribe_specs());
    CLI::App* doctor = root.add_subcommand("doctor", "Diagnose this install: config shadowing, lock stranding, freshness");
    d.commands["doctor"].declare(
        *doctor, {ArgSpec{"json", K::Flag, 0, "JSON", "Emit the findings as a machine document instead of a report"}});
    d.repair = root.add_subcommand("repair", "Cure what `doctor` diagnosed. Writes the user config, nothing else");
    CLI::App* key_bindings = d.repair->add_subcommand(
        "key-bindings",
        "Retire a frozen `clear-defaults=true` keybinds block (and drop binds that merely restate the shipped "
        "defaults), after a timestamped backup");
    d.repair_key_bindings.declare(*key_bindings,
                                  {ArgSpec{"dry-run", K::Flag, 0, "DRY_RUN", "Print the plan and write nothing"}});
    CLI::App* prepare = root.add_subcommand("prepare-project",
                                            "Prepare and admit a native project through its selected Halcyra runtime");
    prepare->group("");
    ArgSpec root_arg{"root", K::Value, 0, "ROOT", "Absolute project directory selected by the native folder chooser"};
    root_arg.required = true;
    d.commands["prepare-project"].declare(
        *prepare, {root_arg,
                   ArgSpec{"requested-session", K::Value, 0, "REQUESTED_SESSION",
                           "Preferred name; the workspace owner may admit another collision-safe name"},
                   ArgSpec{"layout-json", K::Value, 0, "LAYOUT_JSON",
                           "Serialized native LayoutInfo, omitted to use the selected runtime's default"}});
    add_globals_below(d, root);
}

// The deepest command that was chosen, and its name path.
CLI::App* chosen_command(CLI::App& root) {
    auto subs = root.get_subcommands();
    return subs.empty() ? nullptr : subs.front();
}

CliResult<Command> command_from(Declared& d, CLI::App& chosen) {
    const std::string name = chosen.get_name();
    Parsed parsed;
    if (auto it = d.commands.find(name); it != d.commands.end()) {
        if (auto r = it->second.collect(parsed, name == "action" ? nullptr : &d.trailing); !r) return Err(r.error());
    }
    if (auto subs = chosen.get_subcommands(); !subs.empty()) parsed.subcommand = subs.front()->get_name();

    if (name == "options") {
        auto options = options_from_parsed_args(d.options_command);
        if (!options) return Err(UsageError{UsageError::Kind::ValueValidation, options.error()});
        return Command{OptionsCommand{*options}};
    }
    if (name == "setup") {
        SetupCli s;
        s.dump_config = parsed.has("dump-config");
        s.clean = parsed.has("clean");
        s.check = parsed.has("check");
        s.dump_layout = parsed.last("dump-layout");
        s.dump_swap_layout = parsed.last("dump-swap-layout");
        if (parsed.has("dump-plugins")) {
            auto dir = parsed.last("dump-plugins");
            s.dump_plugins = dir ? std::optional<fs::path>(fs::path(*dir)) : std::optional<fs::path>();
        }
        s.generate_completion = parsed.last("generate-completion");
        s.generate_auto_start = parsed.last("generate-auto-start");
        s.install_halcyra_layouts = parsed.has("install-halcyra-layouts");
        if (auto r = parsed.last("halcyra-root")) s.halcyra_root = fs::path(*r);
        return Command{std::move(s)};
    }
    if (name == "web") {
        // Only reached through help and completion: command lines holding
        // the word go to the hand-written reader.
        return Command{WebCli{}};
    }
    if (name == "action") {
        Parsed action;
        if (auto subs = chosen.get_subcommands(); !subs.empty()) {
            action.subcommand = subs.front()->get_name();
            auto sub = std::make_shared<Parsed>();
            if (auto it = d.action_commands.find(*action.subcommand); it != d.action_commands.end()) {
                if (auto r = it->second.collect(*sub, &d.trailing); !r) return Err(r.error());
            }
            action.sub = sub;
        }
        auto decoded = cli_action_from_parsed(action);
        if (!decoded) return Err(decoded.error());
        return Command{ActionCommand{std::move(*decoded)}};
    }
    if (is_session_command(name)) {
        auto s = sessions_from_parsed(name, parsed, d.attach_options);
        if (!s) return Err(s.error());
        return Command{std::move(*s)};
    }
    if (name == "subscribe") {
        SubscribeCli sub;
        sub.pane_id = parsed.all("pane-id");
        if (sub.pane_id.empty()) return Err(missing_argument("pane_id"));
        if (auto v = parsed.last("scrollback")) {
            auto n = parse_unsigned(*v, std::numeric_limits<std::size_t>::max());
            if (!n) {
                return Err(UsageError{UsageError::Kind::ValueValidation,
                                      fmt::format("Invalid value for scrollback: {}", n.error())});
            }
            sub.scrollback = *n;
        }
        if (parsed.last("format") == std::optional<std::string>("json")) sub.format = SubscribeFormat::Json;
        sub.ansi = parsed.has("ansi");
        return Command{std::move(sub)};
    }
    if (name == "doctor") return Command{DoctorCli{parsed.has("json")}};
    if (name == "repair") {
        Parsed kb;
        (void)d.repair_key_bindings.collect(kb);
        return Command{RepairKeyBindings{kb.has("dry-run")}};
    }
    if (name == "prepare-project") {
        PrepareProjectCli p;
        auto root = parsed.last("root");
        if (!root) return Err(missing_argument("root"));
        p.root = fs::path(*root);
        p.requested_session = parsed.last("requested-session");
        p.layout_json = parsed.last("layout-json");
        return Command{std::move(p)};
    }
    return Err(UsageError{UsageError::Kind::UnrecognizedSubcommand, fmt::format("The subcommand '{}' wasn't recognized", name)});
}

CliResult<CliArgs> from_parsed_args(Declared& d) {
    Parsed root;
    (void)d.root_args.collect(root);
    CliArgs out;
    if (auto v = root.last("max-panes")) out.max_panes = static_cast<std::size_t>(*parse_unsigned(*v, SIZE_MAX));
    if (auto v = root.last("data-dir")) out.data_dir = fs::path(*v);
    if (auto v = root.last("server")) out.server = fs::path(*v);
    out.session = root.last("session");
    // The global options: the deepest command that was given one wins.
    auto global = [&](const std::string& id) {
        std::optional<std::string> value = root.last(id);
        for (const auto& [app, args] : d.globals) {
            if (!app->parsed()) continue;
            Parsed p;
            (void)args.collect(p);
            if (auto v = p.last(id)) value = v;
        }
        return value;
    };
    if (auto v = global("client-id")) out.client_id = static_cast<std::uint16_t>(*parse_unsigned(*v, 65535));
    out.expected_session_incarnation = global("expected-session-incarnation");
    if (auto v = root.last("layout")) out.layout = fs::path(*v);
    out.layout_string = root.last("layout-string");
    if (auto v = root.last("new-session-with-layout")) out.new_session_with_layout = fs::path(*v);
    if (auto v = root.last("config")) out.config = fs::path(*v);
    if (auto v = root.last("config-dir")) out.config_dir = fs::path(*v);
    if (CLI::App* chosen = chosen_command(d.root)) {
        auto command = command_from(d, *chosen);
        if (!command) return Err(command.error());
        out.command = std::move(*command);
    }
    if (!d.trailing.empty()) {
        return Err(UsageError{UsageError::Kind::UnexpectedArgument,
                              "Found argument '" + d.trailing.front() +
                                  "' which wasn't expected, or isn't valid in this context"});
    }
    out.debug = root.has("debug");
    out.build_info = root.has("build-info");
    out.guest_workspace = root.has("guest-workspace");
    out.workspace_projection = global("workspace-projection");
    return out;
}

ParseExit usage_exit(const UsageError& e) {
    ParseExit out;
    out.status = 2;
    out.err = "error: " + e.message;
    if (e.with_usage) {
        out.err += "\n\n" + root_usage() + "\n\nFor more information try --help\n";
    }
    return out;
}

// `action` and `repair` without their subcommand print their help and fail.
std::optional<ParseExit> missing_subcommand(CLI::App* app) {
    if (app == nullptr || !app->parsed() || !app->get_subcommands().empty()) return std::nullopt;
    ParseExit out;
    out.status = 2;
    out.err = app->help();
    return out;
}

}  // namespace

std::string root_usage() {
    return "USAGE:\n    hy-loom [OPTIONS] [SUBCOMMAND]";
}

std::string root_help() {
    Declared d;
    declare_all(d);
    return d.root.help();
}

void with_command_tree(const std::function<void(const CLI::App&)>& use) {
    Declared d;
    declare_all(d);
    use(d.root);
}

std::variant<CliArgs, ParseExit> try_parse(const std::vector<std::string>& args) {
    const bool has_subscribe = std::find(args.begin(), args.end(), "subscribe") != args.end();
    const bool has_web = std::find(args.begin(), args.end(), "web") != args.end();
    if (has_subscribe || has_web) {
        auto r = has_subscribe ? try_parse_subscribe_from(args) : try_parse_web_from(args);
        if (!r) return usage_exit(r.error());
        return std::move(*r);
    }
    auto d = std::make_unique<Declared>();
    declare_all(*d);
    if (!args.empty()) {
        std::string program = fs::path(args.front()).filename().string();
        if (is_valid_utf8(program) && !program.empty()) d->root.name(program);
    }
    std::vector<std::string> rest(args.size() > 1 ? args.begin() + 1 : args.end(), args.end());
    if (auto dash = std::find(rest.begin(), rest.end(), "--"); dash != rest.end()) {
        d->trailing.assign(dash + 1, rest.end());
        rest.erase(dash, rest.end());
    }
    std::reverse(rest.begin(), rest.end());
    try {
        d->root.parse(rest);
    } catch (const CLI::ParseError& e) {
        std::ostringstream out, err;
        int code = d->root.exit(e, out, err);
        ParseExit exit;
        const bool answered = dynamic_cast<const CLI::CallForHelp*>(&e) != nullptr ||
                              dynamic_cast<const CLI::CallForAllHelp*>(&e) != nullptr ||
                              dynamic_cast<const CLI::CallForVersion*>(&e) != nullptr;
        exit.status = answered ? 0 : (code == 0 ? 0 : 2);
        exit.out = out.str();
        exit.err = err.str();
        if (answered && exit.out.empty()) exit.out = std::string(e.what()) + "\n";
        return exit;
    }
    if (auto m = missing_subcommand(d->action)) return *m;
    if (auto m = missing_subcommand(d->repair)) return *m;
    auto converted = from_parsed_args(*d);
    if (!converted) {
        UsageError e = converted.error();
        e.with_usage = true;
        return usage_exit(e);
    }
    return std::move(*converted);
}

CliArgs CliArgs::parse(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    auto result = try_parse(args);
    if (auto* parsed = std::get_if<CliArgs>(&result)) return std::move(*parsed);
    const auto& exit = std::get<ParseExit>(result);
    std::fwrite(exit.out.data(), 1, exit.out.size(), stdout);
    std::fwrite(exit.err.data(), 1, exit.err.size(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(exit.status);
}

}  // namespace korrin::cli
