#include "program_shell/main.hpp"

#include <csignal>
#include <cstdlib>
#include <iostream>

#include <clocale>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include "marrowick_config/load.hpp"
#include "marrowick_config/migrate.hpp"
#include "marrowick_terminal/tty.hpp"
#include "program_shell/cli.hpp"
#include "program_shell/ipc.hpp"
#include "program_shell/logging.hpp"
#include "program_shell/processor.hpp"
#include "window/window.hpp"

namespace marrowick {

namespace {

// A path printed for a shell to evaluate: single-quoted when it needs it.
std::string shell_quote(const std::string& s) {
  bool plain = !s.empty();
  for (char c : s) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' || c == '-')) plain = false;
  }
  if (plain) return s;
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

void set_locale_environment() {
  const char* all = std::getenv("LC_ALL");
  const char* ctype = std::getenv("LC_CTYPE");
  const char* lang = std::getenv("LANG");
  auto unset_or_c = [](const char* v) { return !v || !*v || std::string(v) == "C" || std::string(v) == "POSIX"; };
  if (unset_or_c(all) && unset_or_c(ctype) && unset_or_c(lang)) setenv("LC_CTYPE", "C.UTF-8", 1);
}

int run_terminal(const cli::Options& options) {
  std::string error;
  auto queue = std::make_shared<EventQueue>();
  auto log_path = logging::initialize(options.verbosity_filter(), queue);
  spdlog::info("Welcome to Marrowick");
  spdlog::info("Version 0.1.0-dev");
  if (!window::init_windowing(error)) {
    std::cerr << "Error: " << error << "\n";
    return 1;
  }
  marrowick_config::ConfigLog log;
  std::optional<std::filesystem::path> config_file;
  if (options.config_file) config_file = *options.config_file;
  auto loaded = marrowick_config::load(config_file, log);
  for (const auto& e : options.override_config(loaded)) spdlog::error("{}", e);
  if (!loaded.config.config_paths.empty()) {
    std::string list = "Configuration files loaded from:";
    for (const auto& p : loaded.config.config_paths) list += "\n  \"" + p.string() + "\"";
    spdlog::info("{}", list);
  }
  logging::set_level(loaded.config.debug.log_level);
  marrowick_terminal::tty::setup_env();
  for (const auto& [k, v] : loaded.config.env) setenv(k.c_str(), v.c_str(), 1);
  if (const char* home = std::getenv("HOME")) {
    if (chdir(home) != 0) spdlog::warn("Unable to change to the home folder");
  }
  set_locale_environment();

  std::optional<std::filesystem::path> socket;
  if (loaded.config.ipc_socket()) socket = options.socket ? std::filesystem::path(*options.socket) : ipc::default_socket_path();
  std::unique_ptr<ipc::IoListener> listener;
  auto spawned = ipc::IoListener::spawn(socket, queue);
  if (auto* e = std::get_if<std::string>(&spawned)) {
    if (options.daemon) {
      std::cerr << "Error: " << *e << "\n";
      window::terminate_windowing();
      return 1;
    }
    spdlog::warn("Unable to create socket: {}", *e);
  } else {
    listener = std::move(std::get<0>(spawned));
    if (options.daemon && listener->socket_path()) {
      std::cout << "MARROWICK_SOCKET=" << shell_quote(listener->socket_path()->string()) << "; export MARROWICK_SOCKET"
                << std::endl;
    }
  }
  int status = 0;
  const bool keep_log = loaded.config.debug.persistent_logging;
  {
    Processor processor(options, std::move(loaded), queue);
    status = processor.run();
    spdlog::info("Goodbye");
  }
  queue->close();
  listener.reset();
  window::terminate_windowing();
  if (log_path && !keep_log) {
    std::error_code ec;
    if (std::filesystem::remove(*log_path, ec)) std::cout << "Deleted log file at \"" << log_path->string() << "\"\n";
  }
  return status;
}

}  // namespace

int program_main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  cli::Options options = cli::parse(argc, argv);
  if (options.subcommand) {
    if (auto* msg = std::get_if<cli::MessageOptions>(&*options.subcommand)) {
      return ipc::send_message(msg->socket, msg->message);
    }
    const auto& m = std::get<cli::MigrateOptions>(*options.subcommand);
    marrowick_config::MigrateOptions mo{m.dry_run, m.skip_imports, m.skip_renames, m.silent};
    return marrowick_config::run_migrate(mo, m.config_file);
  }
  return run_terminal(options);
}

}  // namespace marrowick
