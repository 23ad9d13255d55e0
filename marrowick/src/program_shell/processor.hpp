#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "marrowick_config/load.hpp"
#include "program_shell/cli.hpp"
#include "program_shell/config_monitor.hpp"
#include "program_shell/events.hpp"
#include "program_shell/window_context.hpp"

namespace marrowick {

// Owns every window and runs the main loop until the last one closes.
class Processor {
 public:
  Processor(cli::Options options, marrowick_config::Loaded config, std::shared_ptr<EventQueue> queue);
  ~Processor();
  // Returns the exit status.
  int run();

 private:
  std::optional<std::string> create_window(const cli::WindowOptions& options);
  void handle(UserEvent& event);
  void reload_config(const std::string& path);

  cli::Options options_;
  marrowick_config::Loaded config_;
  std::shared_ptr<EventQueue> queue_;
  // One clipboard for every window.
  std::shared_ptr<clipboard::Clipboard> clipboard_;
  std::map<WindowId, std::unique_ptr<WindowContext>> windows_;
  std::vector<std::string> runtime_options_;
  std::optional<display::Message> message_;
  std::unique_ptr<ConfigMonitor> monitor_;
  WindowId next_id_ = 1;
  bool created_first_ = false;
  bool shutdown_ = false;
  std::optional<std::string> first_error_;
};

}  // namespace marrowick
