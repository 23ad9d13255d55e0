// The session commands: their table and their conversion into `Sessions`.
#include <CLI/CLI.hpp>

#include <array>
#include <fmt/format.h>
#include <limits>

#include "cli_table.hpp"

namespace korrin::cli {

namespace {

using K = ArgSpec::Kind;

struct SessionCommandSpec {
    std::string name;
    std::string alias;
    std::string help;
    std::vector<ArgSpec> args;
};

const char* PLACEMENT_COORD_HELP = "if the pane is floating as a bare integer (eg. 1) or percent (eg. 10%)";

ArgSpec flag(std::string id, char s, std::string help, std::vector<std::string> conflicts = {},
             std::vector<std::string> requires_ = {}) {
    ArgSpec a{std::move(id), K::Flag, s, "", std::move(help)};
    a.conflicts = std::move(conflicts);
    a.requires_ = std::move(requires_);
    return a;
}

ArgSpec value(std::string id, char s, std::string value_name, std::string help,
              std::function<std::optional<std::string>(const std::string&)> check = {},
              std::vector<std::string> conflicts = {}, std::vector<std::string> requires_ = {}) {
    ArgSpec a{std::move(id), K::Value, s, std::move(value_name), std::move(help)};
    a.check = std::move(check);
    a.conflicts = std::move(conflicts);
    a.requires_ = std::move(requires_);
    return a;
}

auto usize_check() {
    return [](const std::string& v) { return check_unsigned(v, std::numeric_limits<std::size_t>::max()); };
}

std::optional<std::string> check_i32(const std::string& v) {
    std::string_view t = v;
    bool neg = !t.empty() && t.front() == '-';
    if (neg) t.remove_prefix(1);
    auto r = parse_unsigned(t, neg ? 2147483648ull : 2147483647ull);
    if (!r) return r.error();
    return std::nullopt;
}

std::int32_t to_i32(const std::string& v) { return static_cast<std::int32_t>(std::stoll(v)); }

ArgSpec coord(std::string id, char s, std::string value_name, std::string what) {
    return value(std::move(id), s, std::move(value_name), "The " + what + " " + PLACEMENT_COORD_HELP, {}, {},
                 {"floating"});
}

std::vector<ArgSpec> floating_geometry() {
    ArgSpec pinned = value("pinned", 0, "PINNED", "Whether to pin a floating pane so that it is always on top",
                           check_bool_text, {}, {"floating"});
    return {coord("x", 'x', "X", "x coordinates"), coord("y", 'y', "Y", "y coordinates"),
            coord("width", 0, "WIDTH", "width"), coord("height", 0, "HEIGHT", "height"), pinned};
}

ArgSpec borderless() {
    return value("borderless", 'b', "BORDERLESS",
                 "start this pane without a border (warning: will make it impossible to move with the mouse)",
                 check_bool_text);
}

ArgSpec tab_id(std::vector<std::string> conflicts) {
    return value("tab-id", 0, "TAB_ID", "Target a specific tab by ID", usize_check(), std::move(conflicts));
}

const std::vector<SessionCommandSpec>& session_specs() {
    static const std::vector<SessionCommandSpec> entries = [] {
        std::vector<SessionCommandSpec> s;
        s.push_back({"list-sessions", "ls", "List active sessions",
                     {flag("no-formatting", 'n', "Do not add colors and formatting to the list (useful for parsing)"),
                      flag("short", 's', "Print just the session name"),
                      flag("reverse", 'r', "List the sessions in reverse order (default is ascending order)")}});
        s.push_back({"list-aliases", "la", "List existing plugin aliases", {}});
        s.push_back(
            {"attach",
             "a",
             "Attach to a session",
             {ArgSpec{"session-name", K::Positional, 0, "SESSION_NAME", "Name of the session to attach to"},
              flag("create", 'c', "Create a session if one does not exist"),
              flag("create-background", 'b', "Create a detached session in the background if one does not exist"),
              value("index", 0, "INDEX", "Number of the session index in the active sessions ordered creation date",
                    usize_check()),
              flag("force-run-commands", 'f', "If resurrecting a dead session, immediately run all its commands on startup"),
              value("token", 't', "TOKEN", "Authentication token for remote sessions"),
              flag("remember", 'r', "Save session for automatic re-authentication (4 weeks)"),
              flag("forget", 0, "Delete saved session before connecting"),
              value("ca-cert", 0, "FILE", "Path to a custom CA certificate (PEM format) for verifying the remote server"),
              flag("insecure", 0, "Skip TLS certificate validation (DANGEROUS \xE2\x80\x94 development only)")}});
        s.push_back({"watch",
                     "w",
                     "Watch a session (read-only)",
                     {ArgSpec{"session-name", K::Positional, 0, "SESSION_NAME", "Name of the session to watch"}}});
        ArgSpec visit_name{"session-name", K::Positional, 0, "SESSION_NAME", "Name or unique prefix of the peer session"};
        visit_name.required = true;
        s.push_back({"visit",
                     "v",
                     "Switch peers inside Loom, or attach an existing session outside Loom",
                     {visit_name, value("tab", 0, "TAB", "One-based tab number to focus after attaching", usize_check())}});
        ArgSpec pw_name{"session-name", K::Positional, 0, "SESSION_NAME", "Existing peer session to select"};
        pw_name.required = true;
        s.push_back({"project-workspace",
                     "",
                     "Select an existing peer using native session switching",
                     {pw_name, value("tab", 0, "TAB", "One-based tab number to focus after switching", usize_check())}});
        ArgSpec target{"target-session", K::Positional, 0, "TARGET_SESSION", "Name of target session"};
        s.push_back({"kill-session",
                     "k",
                     "Kill a specific session",
                     {target,
                      flag("yes", 'y',
                           "Automatic yes to prompts (kill-session prompts for nothing; accepted for muscle-memory "
                           "parity with `ka` / `da`)"),
                      flag("force", 'f', "Treat an already-dead session as success and clean up its stale socket")}});
        s.push_back({"delete-session",
                     "d",
                     "Delete a specific session",
                     {target, flag("force", 'f', "Kill the session if it's running before deleting it")}});
        s.push_back({"kill-all-sessions", "ka", "Kill all sessions", {flag("yes", 'y', "Automatic yes to prompts")}});
        s.push_back({"delete-all-sessions",
                     "da",
                     "Delete all sessions",
                     {flag("yes", 'y', "Automatic yes to prompts"),
                      flag("force", 'f', "Kill the sessions if they're running before deleting them")}});

        // The pane-opening commands.
        ArgSpec run_command{"command", K::Trailing, 0, "COMMAND", "Command to run"};
        run_command.required = true;
        std::vector<ArgSpec> run_args = {
            run_command,
            value("direction", 'd', "DIRECTION", "Direction to open the new pane in", check_direction, {"floating"}),
            value("cwd", 0, "CWD", "Change the working directory of the new pane"),
            flag("floating", 'f', "Open the new pane in floating mode"),
            flag("in-place", 'i', "Open the new pane in place of the current pane, temporarily suspending it",
                 {"floating", "direction"}),
            flag("close-replaced-pane", 0,
                 "Close the replaced pane instead of suspending it (only effective with --in-place)", {}, {"in-place"}),
            value("name", 'n', "NAME", "Name of the new pane"),
            flag("close-on-exit", 'c', "Close the pane immediately when its command exits"),
            flag("start-suspended", 's', "Start the command suspended, only running after you first presses ENTER"),
        };
        for (auto& a : floating_geometry()) run_args.push_back(a);
        run_args.push_back(flag("stacked", 0, "", {"floating", "direction"}));
        run_args.push_back(flag("blocking", 0, "Block until the command has finished and its pane has been closed"));
        run_args.push_back(flag("block-until-exit-success", 0,
                                "Block until the command exits successfully (exit status 0) OR its pane has been closed",
                                {"blocking", "block-until-exit-failure", "block-until-exit"}));
        run_args.push_back(flag("block-until-exit-failure", 0,
                                "Block until the command exits with failure (non-zero exit status) OR its pane has "
                                "been closed",
                                {"blocking", "block-until-exit-success", "block-until-exit"}));
        run_args.push_back(flag("block-until-exit", 0,
                                "Block until the command exits (regardless of exit status) OR its pane has been closed",
                                {"blocking", "block-until-exit-success", "block-until-exit-failure"}));
        run_args.push_back(flag("near-current-pane", 0,
                                "if set, will open the pane near the current one rather than following the user's "
                                "focus"));
        run_args.push_back(borderless());
        run_args.push_back(tab_id({"near-current-pane", "in-place"}));
        s.push_back({"run", "r", "Run a command in a new pane Returns: Created pane ID (format: terminal_<id>)",
                     run_args});

        ArgSpec url{"url", K::Trailing, 0, "URL",
                    "Plugin URL, can either start with http(s), file: or hy-loom: (legacy korrin:)"};
        url.required = true;
        std::vector<ArgSpec> plugin_args = {
            url,
            value("configuration", 'c', "CONFIGURATION", "Plugin configuration"),
            flag("floating", 'f', "Open the new pane in floating mode"),
            flag("in-place", 'i', "Open the new pane in place of the current pane, temporarily suspending it",
                 {"floating"}),
            flag("close-replaced-pane", 0,
                 "Close the replaced pane instead of suspending it (only effective with --in-place)", {}, {"in-place"}),
            flag("skip-plugin-cache", 's',
                 "Skip the memory and HD cache and force recompile of the plugin (good for development)"),
        };
        for (auto& a : floating_geometry()) plugin_args.push_back(a);
        plugin_args.push_back(borderless());
        plugin_args.push_back(tab_id({"in-place"}));
        s.push_back({"plugin", "p", "Load a plugin Returns: Created pane ID (format: plugin_<id>)", plugin_args});

        ArgSpec file{"file", K::Positional, 0, "FILE", ""};
        file.required = true;
        std::vector<ArgSpec> edit_args = {
            file,
            value("line-number", 'l', "LINE_NUMBER", "Open the file in the specified line number", usize_check()),
            value("direction", 'd', "DIRECTION", "Direction to open the new pane in", check_direction, {"floating"}),
            flag("in-place", 'i', "Open the new pane in place of the current pane, temporarily suspending it",
                 {"floating", "direction"}),
            flag("close-replaced-pane", 0,
                 "Close the replaced pane instead of suspending it (only effective with --in-place)", {}, {"in-place"}),
            flag("floating", 'f', "Open the new pane in floating mode"),
            value("cwd", 0, "CWD", "Change the working directory of the editor"),
        };
        for (auto& a : floating_geometry()) edit_args.push_back(a);
        edit_args.push_back(flag("near-current-pane", 0,
                                 "if set, will open the pane near the current one rather than following the user's "
                                 "focus"));
        edit_args.push_back(borderless());
        edit_args.push_back(tab_id({"near-current-pane", "in-place"}));
        s.push_back({"edit", "e",
                     "Edit file with default $EDITOR / $VISUAL Returns: Created pane ID (format: terminal_<id>)",
                     edit_args});

        s.push_back({"pipe",
                     "",
                     "Send data to one or more plugins, launch them if they are not running",
                     {value("name", 'n', "NAME", "The name of the pipe"),
                      ArgSpec{"payload", K::Positional, 0, "PAYLOAD", "The data to send down this pipe (if blank, will listen to STDIN)"},
                      value("args", 'a', "ARGS", "The args of the pipe"),
                      value("plugin", 'p', "PLUGIN",
                            "The plugin url (eg. file:/tmp/my-plugin.wasm) to direct this pipe to, if not specified, "
                            "will be sent to all plugins, if specified and is not running, the plugin will be launched"),
                      value("plugin-configuration", 'c', "PLUGIN_CONFIGURATION", "The plugin configuration")}});

        ArgSpec exit_code = value("exit-code", 0, "EXIT_CODE",
                                  "Exit code of the finished run; picks the bucket when --bucket is absent", check_i32);
        exit_code.required = true;
        ArgSpec run = value("run", 0, "RUN", "Run identifier \xE2\x80\x94 names the capture directory and the bucket tab");
        run.required = true;
        ArgSpec bucket = value("bucket", 0, "BUCKET",
                               "Bucket verdict from the caller: finalized, failed or needs-attention",
                               [](const std::string& v) -> std::optional<std::string> {
                                   if (v == "finalized" || v == "failed" || v == "needs-attention") return std::nullopt;
                                   return fmt::format(
                                       "unknown bucket verdict '{}' (expected finalized, failed or needs-attention)", v);
                               });
        s.push_back({"triage-run",
                     "",
                     "Legacy/manual: copy a finished run into a historical bucket session",
                     {run, exit_code, bucket,
                      value("origin-session", 0, "ORIGIN_SESSION",
                            "Session the run lived in (defaults to the current session)"),
                      value("origin-tab", 0, "ORIGIN_TAB", "Tab to close once the capture is durable (defaults to the run id)"),
                      value("pane-id", 0, "PANE_ID", "Pane to dump, eg. terminal_3. Defaults to the focused pane"),
                      value("runtime-transcript", 0, "RUNTIME_TRANSCRIPT",
                            "Real runtime transcript to use only when terminal scrollback cannot be captured. Requires "
                            "an adjacent `<path>.manifest.json` binding the file digest, byte count, run id and "
                            "ownership root"),
                      value("cwd", 0, "CWD", "Working directory recorded for rerun"),
                      flag("dry-run", 0, "Report what would happen without touching any session"),
                      value("transfer-lock-fd", 0, "TRANSFER_LOCK_FD",
                            "Inherited descriptor already holding this run's transfer.lock", check_i32),
                      value("settlement-revision", 0, "SETTLEMENT_REVISION",
                            "Monotonic Halcyra settlement revision for safe rebucketing",
                            [](const std::string& v) { return check_unsigned(v, std::numeric_limits<std::uint64_t>::max()); }),
                      ArgSpec{"command", K::Trailing, 0, "COMMAND",
                              "The original command line, preserved so the bucket tab can rerun it"}}});
        return s;
    }();
    return entries;
}

std::optional<std::size_t> usize_of(const Parsed& p, const std::string& id) {
    auto v = p.last(id);
    if (!v) return std::nullopt;
    return static_cast<std::size_t>(*parse_unsigned(*v, std::numeric_limits<std::size_t>::max()));
}

std::optional<bool> opt_bool(const Parsed& p, const std::string& id) {
    auto v = p.last(id);
    if (!v) return std::nullopt;
    return *v == "true";
}

std::optional<Direction> direction_of(const Parsed& p) {
    auto v = p.last("direction");
    if (!v) return std::nullopt;
    auto d = direction_from_str(*v);
    return d ? std::optional<Direction>(*d) : std::nullopt;
}


}  // namespace

bool is_session_command(const std::string& name) {
    for (const auto& entry : session_specs()) {
        if (entry.name == name) return true;
    }
    return false;
}

void declare_session_commands(CLI::App& root, std::map<std::string, DeclaredArgs>& declared,
                              OptionArgsHolder& attach_options) {
    for (const auto& entry : session_specs()) {
        CLI::App* sub = root.add_subcommand(entry.name, entry.help);
        if (!entry.alias.empty()) sub->alias(entry.alias);
        declared[entry.name].declare(*sub, entry.args);
        if (entry.name == "attach") {
            CLI::App* options = sub->add_subcommand("options", "Change the behaviour of hy-loom");
            declare_option_args(*options, attach_options.parsed);
            attach_options.app = options;
        }
    }
}

CliResult<Sessions> sessions_from_parsed(const std::string& name, const Parsed& p, OptionArgsHolder& attach_options) {
    using namespace sessions;
    if (name == "list-sessions") return Sessions{ListSessions{p.has("no-formatting"), p.has("short"), p.has("reverse")}};
    if (name == "list-aliases") return Sessions{ListAliases{}};
    if (name == "attach") {
        Attach a;
        a.session_name = p.last("session-name");
        a.create = p.has("create");
        a.create_background = p.has("create-background");
        a.index = usize_of(p, "index");
        if (p.subcommand == std::optional<std::string>("options")) {
            auto options = options_from_parsed_args(attach_options.parsed);
            if (!options) return Err(UsageError{UsageError::Kind::ValueValidation, options.error()});
            a.options = *options;
        }
        a.force_run_commands = p.has("force-run-commands");
        a.token = p.last("token");
        a.remember = p.has("remember");
        a.forget = p.has("forget");
        if (auto v = p.last("ca-cert")) a.ca_cert = fs::path(*v);
        a.insecure = p.has("insecure");
        return Sessions{std::move(a)};
    }
    if (name == "watch") return Sessions{Watch{p.last("session-name")}};
    if (name == "visit" || name == "project-workspace") {
        auto session_name = p.last("session-name");
        if (!session_name) return Err(missing_argument("session-name"));
        if (name == "visit") return Sessions{Visit{*session_name, usize_of(p, "tab")}};
        return Sessions{ProjectWorkspace{*session_name, usize_of(p, "tab")}};
    }
    if (name == "kill-session") return Sessions{KillSession{p.last("target-session"), p.has("yes"), p.has("force")}};
    if (name == "delete-session") return Sessions{DeleteSession{p.last("target-session"), p.has("force")}};
    if (name == "kill-all-sessions") return Sessions{KillAllSessions{p.has("yes")}};
    if (name == "delete-all-sessions") return Sessions{DeleteAllSessions{p.has("yes"), p.has("force")}};
    if (name == "run") {
        Run r;
        r.command = p.all("command");
        r.direction = direction_of(p);
        if (auto v = p.last("cwd")) r.cwd = fs::path(*v);
        r.floating = p.has("floating");
        r.in_place = p.has("in-place");
        r.close_replaced_pane = p.has("close-replaced-pane");
        r.name = p.last("name");
        r.close_on_exit = p.has("close-on-exit");
        r.start_suspended = p.has("start-suspended");
        if (auto g = read_floating_geometry(p, r); !g) return Err(g.error());
        r.stacked = p.has("stacked");
        r.blocking = p.has("blocking");
        r.block_until_exit_success = p.has("block-until-exit-success");
        r.block_until_exit_failure = p.has("block-until-exit-failure");
        r.block_until_exit = p.has("block-until-exit");
        r.near_current_pane = p.has("near-current-pane");
        r.borderless = opt_bool(p, "borderless");
        r.tab_id = usize_of(p, "tab-id");
        return Sessions{std::move(r)};
    }
    if (name == "plugin") {
        Plugin pl;
        auto url = p.all("url");
        if (url.empty()) return Err(missing_argument("url"));
        pl.url = url.front();
        pl.configuration = plugin_config_of(p, "configuration");
        pl.floating = p.has("floating");
        pl.in_place = p.has("in-place");
        pl.close_replaced_pane = p.has("close-replaced-pane");
        pl.skip_plugin_cache = p.has("skip-plugin-cache");
        if (auto g = read_floating_geometry(p, pl); !g) return Err(g.error());
        pl.borderless = opt_bool(p, "borderless");
        pl.tab_id = usize_of(p, "tab-id");
        return Sessions{std::move(pl)};
    }
    if (name == "edit") {
        sessions::Edit e;
        auto file = p.last("file");
        if (!file) return Err(missing_argument("file"));
        e.file = *file;
        e.line_number = usize_of(p, "line-number");
        e.direction = direction_of(p);
        e.in_place = p.has("in-place");
        e.close_replaced_pane = p.has("close-replaced-pane");
        e.floating = p.has("floating");
        if (auto v = p.last("cwd")) e.cwd = fs::path(*v);
        if (auto g = read_floating_geometry(p, e); !g) return Err(g.error());
        e.near_current_pane = p.has("near-current-pane");
        e.borderless = opt_bool(p, "borderless");
        e.tab_id = usize_of(p, "tab-id");
        return Sessions{std::move(e)};
    }
    if (name == "pipe") {
        sessions::Pipe pi;
        pi.name = p.last("name");
        pi.payload = p.last("payload");
        pi.args = plugin_config_of(p, "args");
        pi.plugin = p.last("plugin");
        pi.plugin_configuration = plugin_config_of(p, "plugin-configuration");
        return Sessions{std::move(pi)};
    }
    if (name == "triage-run") {
        TriageRun t;
        auto run = p.last("run");
        if (!run) return Err(missing_argument("run"));
        t.run = *run;
        auto code = p.last("exit-code");
        if (!code) return Err(missing_argument("exit-code"));
        t.exit_code = to_i32(*code);
        t.bucket = p.last("bucket");
        t.origin_session = p.last("origin-session");
        t.origin_tab = p.last("origin-tab");
        t.pane_id = p.last("pane-id");
        if (auto v = p.last("runtime-transcript")) t.runtime_transcript = fs::path(*v);
        if (auto v = p.last("cwd")) t.cwd = fs::path(*v);
        t.dry_run = p.has("dry-run");
        if (auto v = p.last("transfer-lock-fd")) t.transfer_lock_fd = to_i32(*v);
        if (auto v = p.last("settlement-revision")) t.settlement_revision = *parse_unsigned(*v, UINT64_MAX);
        t.command = p.all("command");
        return Sessions{std::move(t)};
    }
    return Err(UsageError{UsageError::Kind::UnrecognizedSubcommand, fmt::format("The subcommand '{}' wasn't recognized", name)});
}

}  // namespace korrin::cli
