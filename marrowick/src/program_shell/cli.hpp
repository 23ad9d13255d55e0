#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "marrowick_config/load.hpp"

namespace marrowick::cli {

struct TerminalOptions {
  std::optional<std::string> working_directory;
  bool hold = false;
  std::vector<std::string> command;
  // Applies these options to the shell's spawn options.
  void override_pty_config(marrowick_terminal::tty::Options& options) const;
};

struct Class {
  std::string general;
  std::string instance;
};
std::optional<Class> parse_class(const std::string& text, std::string& error);

struct WindowIdentity {
  std::optional<std::string> title;
  std::optional<Class> window_class;
  void override_identity(marrowick_config::Identity& identity) const;
};

struct WindowOptions {
  TerminalOptions terminal_options;
  WindowIdentity window_identity;
  std::optional<std::string> window_tabbing_id;
  std::vector<std::string> option;
};

struct IpcConfig {
  std::vector<std::string> options;
  std::optional<std::int64_t> window_id;
  bool reset = false;
};
struct IpcGetConfig {
  std::optional<std::int64_t> window_id;
};
using SocketMessage = std::variant<WindowOptions, IpcConfig, IpcGetConfig>;

struct MessageOptions {
  std::optional<std::string> socket;
  SocketMessage message;
};

struct MigrateOptions {
  std::optional<std::string> config_file;
  bool dry_run = false;
  bool skip_imports = false;
  bool skip_renames = false;
  bool silent = false;
};

struct Options {
  bool halcyra_hosted = false;
  bool print_events = false;
  bool ref_test = false;
  bool daemon = false;
  std::uint8_t quiet = 0;
  std::uint8_t verbose = 0;
  std::optional<std::string> embed;
  std::optional<std::string> config_file;
  std::optional<std::string> socket;
  WindowOptions window_options;
  std::optional<std::variant<MessageOptions, MigrateOptions>> subcommand;

  marrowick_config::LogLevel verbosity_filter() const;
  // Switches and options from the command line applied to a loaded configuration.
  std::vector<std::string> override_config(marrowick_config::Loaded& loaded) const;
};

// Parses the arguments; prints help, version or usage errors and exits itself.
Options parse(int argc, char** argv);
// Same, returning the exit code and message instead of exiting (for tests).
std::variant<Options, std::pair<int, std::string>> try_parse(const std::vector<std::string>& args);

nlohmann::json to_json(const SocketMessage& m);
std::variant<SocketMessage, std::string> message_from_json(const nlohmann::json& j);

}  // namespace marrowick::cli
