#include "program_shell/cli.hpp"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>

namespace marrowick::cli {

namespace {

void add_window_options(CLI::App& app, WindowOptions& w) {
  app.add_option("--working-directory", w.terminal_options.working_directory,
                 "Start the shell in the specified working directory");
  app.add_flag("--hold", w.terminal_options.hold, "Remain open after child process exit");
  app.add_option("-T,-t,--title", w.window_identity.title, "Defines the window title [default: Marrowick]");
  auto* cls = app.add_option_function<std::string>(
      "--class",
      [&w](const std::string& text) {
        std::string error;
        auto c = parse_class(text, error);
        if (!c) throw CLI::ValidationError("--class", error);
        w.window_identity.window_class = c;
      },
      "Defines window class/app_id on X11/Wayland [default: Marrowick]");
  cls->type_name("<general> | <general>,<instance>");
  app.add_option("-o,--option", w.option, "Override configuration file options [example: 'cursor.style=\"Beam\"']")
      ->allow_extra_args(true);
}

// Everything after -e belongs to the command, options of ours included, so
// it is cut off before the rest is parsed.
std::vector<std::string> split_command(std::vector<std::string>& args, bool& given) {
  given = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "-e" || args[i] == "--command") {
      std::vector<std::string> command(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      args.resize(i);
      given = true;
      return command;
    }
  }
  return {};
}

std::optional<std::int64_t> env_window_id() {
  const char* v = std::getenv("MARROWICK_WINDOW_ID");
  if (!v) return std::nullopt;
  try {
    return std::stoll(v);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<Class> parse_class(const std::string& text, std::string& error) {
  auto comma = text.find(',');
  if (comma == std::string::npos) return Class{text, text};
  if (text.find(',', comma + 1) != std::string::npos) {
    error = "Too many parameters";
    return std::nullopt;
  }
  return Class{text.substr(0, comma), text.substr(comma + 1)};
}

void TerminalOptions::override_pty_config(marrowick_terminal::tty::Options& options) const {
  if (working_directory) {
    std::error_code ec;
    if (std::filesystem::is_directory(*working_directory, ec)) {
      options.working_directory = *working_directory;
    } else {
      spdlog::error("Invalid working directory: {}", *working_directory);
    }
  }
  if (!command.empty()) {
    options.shell = marrowick_terminal::tty::Shell{command[0], {command.begin() + 1, command.end()}};
  }
  if (hold) options.drain_on_exit = true;
}

void WindowIdentity::override_identity(marrowick_config::Identity& identity) const {
  if (title) identity.title = *title;
  if (window_class) {
    identity.class_general = window_class->general;
    identity.class_instance = window_class->instance;
  }
}

marrowick_config::LogLevel Options::verbosity_filter() const {
  using L = marrowick_config::LogLevel;
  if (verbose == 0) {
    if (print_events) return L::Info;
    if (quiet == 0) return L::Warn;
    return quiet == 1 ? L::Error : L::Off;
  }
  if (verbose == 1) return L::Info;
  if (verbose == 2) return L::Debug;
  return L::Trace;
}

std::vector<std::string> Options::override_config(marrowick_config::Loaded& loaded) const {
  auto errors = marrowick_config::apply_options(loaded, window_options.option);
  auto& c = loaded.config;
  if (print_events) c.debug.print_events = true;
  if (ref_test) c.debug.ref_test = true;
  if (socket) c.ipc_socket_legacy = true;
  c.debug.log_level = std::max(c.debug.log_level, verbosity_filter());
  return errors;
}

std::variant<Options, std::pair<int, std::string>> try_parse(const std::vector<std::string>& args) {
  Options o;
  CLI::App app{"A fast, cross-platform, OpenGL terminal emulator", "marrowick"};
  app.set_version_flag("-V,--version", "0.1.0-dev");
  app.add_flag("--halcyra-hosted", o.halcyra_hosted, "Hosted window helper; the product's signed Main owns the public app")
      ->group("");
  app.add_flag("--print-events", o.print_events, "Print all events to STDOUT");
  auto* ref = app.add_flag("--ref-test", o.ref_test, "Generates ref test");
  app.add_option("--embed", o.embed, "X11 window ID to embed Marrowick within (decimal or hexadecimal with \"0x\" prefix)");
  app.add_option("--config-file", o.config_file,
                 "Specify alternative configuration file. Defaults to $HOME/.config/halcyra/hy-glass/hy-glass.toml "
                 "when present, otherwise searches legacy Marrowick locations (including "
                 "$HOME/.config/marrowick/marrowick.toml)");
  app.add_option("--socket", o.socket, "Path for IPC socket creation");
  int quiet = 0, verbose = 0;
  auto* q = app.add_flag("-q", quiet, "Reduces the level of verbosity (the min level is -qq)");
  auto* v = app.add_flag("-v", verbose, "Increases the level of verbosity (the max level is -vvv)");
  q->excludes(v);
  auto* daemon = app.add_flag("--daemon", o.daemon, "Do not spawn an initial window");
  ref->excludes(daemon);
  add_window_options(app, o.window_options);

  MessageOptions msg;
  WindowOptions create;
  IpcConfig ipc_config;
  IpcGetConfig get_config;
  auto* msg_cmd = app.add_subcommand("msg", "Send a message to the Marrowick socket");
  msg_cmd->add_option("-s,--socket", msg.socket, "IPC socket connection path override");
  msg_cmd->require_subcommand(1);
  auto* create_cmd = msg_cmd->add_subcommand("create-window", "Create a new window in the same Marrowick process");
  add_window_options(*create_cmd, create);
  auto* config_cmd = msg_cmd->add_subcommand("config", "Update the Marrowick configuration");
  auto* positional = config_cmd->add_option("options", ipc_config.options,
                                            "Configuration file options [example: 'cursor.style=\"Beam\"']");
  std::optional<std::int64_t> config_window;
  config_cmd->add_option("-w,--window-id", config_window, "Window ID for the new config");
  auto* reset = config_cmd->add_flag("-r,--reset", ipc_config.reset, "Clear all runtime configuration changes");
  reset->excludes(positional);
  auto* get_cmd = msg_cmd->add_subcommand("get-config", "Read runtime Marrowick configuration");
  std::optional<std::int64_t> get_window;
  get_cmd->add_option("-w,--window-id", get_window, "Window ID for the config request");

  MigrateOptions migrate;
  auto* migrate_cmd = app.add_subcommand("migrate", "Migrate the configuration file");
  migrate_cmd->add_option("-c,--config-file", migrate.config_file, "Path to the configuration file");
  migrate_cmd->add_flag("-d,--dry-run", migrate.dry_run, "Only output TOML config to STDOUT");
  migrate_cmd->add_flag("-i,--skip-imports", migrate.skip_imports, "Do not recurse over imports");
  migrate_cmd->add_flag("--skip-renames", migrate.skip_renames, "Do not move renamed fields to their new location");
  migrate_cmd->add_flag("-s,--silent", migrate.silent, "Do not output to STDOUT");

  std::vector<std::string> rest = args;
  bool command_given = false;
  std::vector<std::string> command = split_command(rest, command_given);
  if (command_given && command.empty()) {
    return std::pair{2, std::string("error: a value is required for '--command <COMMAND>...' but none was supplied\n")};
  }
  std::vector<std::string> reversed(rest.rbegin(), rest.rend());
  if (!reversed.empty()) reversed.pop_back();  // program name
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    std::ostringstream out, err;
    int code = app.exit(e, out, err);
    return std::pair{code, out.str() + err.str()};
  }
  if (create_cmd->parsed()) create.terminal_options.command = command;
  else o.window_options.terminal_options.command = command;
  o.quiet = static_cast<std::uint8_t>(std::min(quiet, 255));
  o.verbose = static_cast<std::uint8_t>(std::min(verbose, 255));
  if (msg_cmd->parsed()) {
    if (create_cmd->parsed()) {
      msg.message = create;
    } else if (config_cmd->parsed()) {
      if (ipc_config.options.empty() && !ipc_config.reset) {
        return std::pair{2, std::string("error: the following required arguments were not provided: <CONFIG_OPTIONS>...\n")};
      }
      ipc_config.window_id = config_window ? config_window : env_window_id();
      msg.message = ipc_config;
    } else {
      get_config.window_id = get_window ? get_window : env_window_id();
      msg.message = get_config;
    }
    o.subcommand = msg;
  } else if (migrate_cmd->parsed()) {
    o.subcommand = migrate;
  }
  return o;
}

Options parse(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  auto r = try_parse(args);
  if (auto* e = std::get_if<std::pair<int, std::string>>(&r)) {
    (e->first == 0 ? std::cout : std::cerr) << e->second;
    std::exit(e->first);
  }
  return std::get<Options>(r);
}

nlohmann::json to_json(const SocketMessage& m) {
  using nlohmann::json;
  auto opt = [](const auto& o) -> json { return o ? json(*o) : json(nullptr); };
  return std::visit(
      [&](const auto& v) -> json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, WindowOptions>) {
          json cls = nullptr;
          if (v.window_identity.window_class) {
            cls = json{{"general", v.window_identity.window_class->general},
                       {"instance", v.window_identity.window_class->instance}};
          }
          return json{{"CreateWindow",
                       {{"terminal_options",
                         {{"working_directory", opt(v.terminal_options.working_directory)},
                          {"hold", v.terminal_options.hold},
                          {"command", v.terminal_options.command}}},
                        {"window_identity", {{"title", opt(v.window_identity.title)}, {"class", cls}}},
                        {"window_tabbing_id", nullptr},
                        {"option", v.option}}}};
        } else if constexpr (std::is_same_v<T, IpcConfig>) {
          return json{{"Config", {{"options", v.options}, {"window_id", opt(v.window_id)}, {"reset", v.reset}}}};
        } else {
          return json{{"GetConfig", {{"window_id", opt(v.window_id)}}}};
        }
      },
      m);
}

namespace {
template <class T>
std::optional<std::string> field(const nlohmann::json& obj, const char* key, bool required, T& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) {
    if (required) return std::string("missing field `") + key + "`";
    return std::nullopt;
  }
  try {
    out = it->get<T>();
  } catch (const std::exception& e) {
    return std::string("invalid type for `") + key + "`";
  }
  return std::nullopt;
}
}  // namespace

std::variant<SocketMessage, std::string> message_from_json(const nlohmann::json& j) {
  if (!j.is_object() || j.size() != 1) return std::string("expected an object with one variant key");
  const auto first = j.begin();
  const std::string name = first.key();
  const nlohmann::json& body = first.value();
  if (!body.is_object()) return std::string("expected a record for ") + name;
  auto window_id = [&](std::optional<std::int64_t>& out) -> std::optional<std::string> {
    auto it = body.find("window_id");
    if (it == body.end() || it->is_null()) return std::nullopt;
    if (it->is_number_integer()) {
      out = it->get<std::int64_t>();
      return std::nullopt;
    }
    // Beyond 64 bits names no window.
    if (it->is_number_unsigned()) {
      out = -1;
      return std::nullopt;
    }
    return std::string("invalid type for `window_id`");
  };
  if (name == "CreateWindow") {
    WindowOptions w;
    auto t = body.find("terminal_options");
    if (t == body.end() || !t->is_object()) return std::string("missing field `terminal_options`");
    auto id = body.find("window_identity");
    if (id == body.end() || !id->is_object()) return std::string("missing field `window_identity`");
    if (auto e = field(*t, "working_directory", false, w.terminal_options.working_directory.emplace())) return *e;
    if (!t->contains("working_directory") || (*t)["working_directory"].is_null()) w.terminal_options.working_directory.reset();
    if (auto e = field(*t, "hold", true, w.terminal_options.hold)) return *e;
    if (auto e = field(*t, "command", true, w.terminal_options.command)) return *e;
    std::string title;
    if (auto e = field(*id, "title", false, title)) return *e;
    if (id->contains("title") && !(*id)["title"].is_null()) w.window_identity.title = title;
    if (auto c = id->find("class"); c != id->end() && c->is_object()) {
      Class cls;
      if (auto e = field(*c, "general", true, cls.general)) return *e;
      if (auto e = field(*c, "instance", true, cls.instance)) return *e;
      w.window_identity.window_class = cls;
    }
    if (auto e = field(body, "option", true, w.option)) return *e;
    return SocketMessage{w};
  }
  if (name == "Config") {
    IpcConfig c;
    if (auto e = field(body, "options", true, c.options)) return *e;
    if (auto e = window_id(c.window_id)) return *e;
    if (auto e = field(body, "reset", true, c.reset)) return *e;
    return SocketMessage{c};
  }
  if (name == "GetConfig") {
    IpcGetConfig g;
    if (auto e = window_id(g.window_id)) return *e;
    return SocketMessage{g};
  }
  return "unknown variant `" + name + "`, expected one of `CreateWindow`, `Config`, `GetConfig`";
}

}  // namespace marrowick::cli
