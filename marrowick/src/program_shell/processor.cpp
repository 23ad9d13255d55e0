#include "program_shell/processor.hpp"

#include <algorithm>
#include <chrono>

#include <GLFW/glfw3.h>
#include <spdlog/spdlog.h>

#include "program_shell/config_json.hpp"

namespace marrowick {

Processor::Processor(cli::Options options, marrowick_config::Loaded config, std::shared_ptr<EventQueue> queue)
    : options_(std::move(options)),
      config_(std::move(config)),
      queue_(std::move(queue)),
      clipboard_(std::make_shared<clipboard::Clipboard>(clipboard::Clipboard::from_environment())) {
  if (config_.config.live_config_reload() && !config_.config.config_paths.empty()) {
    monitor_ = std::make_unique<ConfigMonitor>(config_.config.config_paths, queue_);
  }
}

Processor::~Processor() {
  if (monitor_) monitor_->shutdown();
  windows_.clear();
}

std::optional<std::string> Processor::create_window(const cli::WindowOptions& options) {
  cli::WindowOptions with_runtime = options;
  with_runtime.option.insert(with_runtime.option.end(), runtime_options_.begin(), runtime_options_.end());
  const WindowId id = next_id_++;
  auto ctx = WindowContext::create(id, config_, with_runtime, queue_, clipboard_);
  if (auto* e = std::get_if<std::string>(&ctx)) return *e;
  auto& w = std::get<0>(ctx);
  if (message_) w->set_message(message_);
  windows_.emplace(id, std::move(w));
  created_first_ = true;
  return std::nullopt;
}

void Processor::reload_config(const std::string& path) {
  spdlog::debug("Reloading configuration file: \"{}\"", path);
  marrowick_config::ConfigLog log;
  auto loaded = marrowick_config::load_from(path, log);
  if (!std::holds_alternative<marrowick_config::Loaded>(loaded)) return;
  auto next = std::move(std::get<marrowick_config::Loaded>(loaded));
  for (const auto& e : options_.override_config(next)) spdlog::error("{}", e);
  config_ = std::move(next);
  // Messages of the old load go; the new load's own messages came through the log.
  message_.reset();
  for (auto& [id, w] : windows_) {
    w->set_message(std::nullopt);
    w->update_config(config_, runtime_options_);
  }
}

void Processor::handle(UserEvent& event) {
  std::visit(
      [&](auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, TerminalEvent>) {
          auto it = windows_.find(e.window);
          if (it != windows_.end()) it->second->handle_terminal_event(std::move(e.event));
        } else if constexpr (std::is_same_v<T, CreateWindowEvent>) {
          if (auto err = create_window(e.options)) {
            spdlog::error("Could not open window: {}", *err);
            if (e.reply) e.reply->send(nlohmann::json{{"Error", "Could not open window: " + *err}}.dump());
            if (!created_first_) {
              first_error_ = *err;
              shutdown_ = true;
            }
          }
        } else if constexpr (std::is_same_v<T, IpcConfigEvent>) {
          std::vector<std::string> errors;
          const bool all = !e.config.window_id || *e.config.window_id < 0;
          for (auto& [id, w] : windows_) {
            if (!all && static_cast<WindowId>(*e.config.window_id) != id) continue;
            if (e.config.reset) {
              w->reset_runtime_options(config_);
            } else {
              auto errs = w->add_runtime_options(e.config.options, config_);
              errors.insert(errors.end(), errs.begin(), errs.end());
            }
          }
          if (all) {
            if (e.config.reset) runtime_options_.clear();
            else if (errors.empty()) runtime_options_.insert(runtime_options_.end(), e.config.options.begin(), e.config.options.end());
          }
          if (!errors.empty() && e.reply) {
            std::string text;
            for (const auto& err : errors) text += (text.empty() ? "" : "\n") + err;
            e.reply->send(nlohmann::json{{"Error", text}}.dump());
          }
        } else if constexpr (std::is_same_v<T, IpcGetConfigEvent>) {
          const marrowick_config::UiConfig* config = &config_.config;
          if (e.window_id && *e.window_id >= 0) {
            auto it = windows_.find(static_cast<WindowId>(*e.window_id));
            if (it != windows_.end()) config = &it->second->config();
          }
          if (e.reply) e.reply->send(nlohmann::json{{"GetConfig", config_json(*config).dump()}}.dump());
        } else if constexpr (std::is_same_v<T, ConfigReloadEvent>) {
          reload_config(e.path);
        } else if constexpr (std::is_same_v<T, MessageEvent>) {
          message_ = e.message;
          for (auto& [id, w] : windows_) w->set_message(message_);
        } else if constexpr (std::is_same_v<T, ShutdownEvent>) {
          shutdown_ = true;
        }
      },
      event);
}

int Processor::run() {
  if (!options_.daemon) {
    if (auto err = create_window(options_.window_options)) {
      spdlog::error("Could not open window: {}", *err);
      first_error_ = *err;
      return 1;
    }
  }
  using Clock = std::chrono::steady_clock;
  while (!shutdown_) {
    // Sleep until an event, or until the earliest frame that is due.
    std::optional<Clock::time_point> next;
    for (auto& [id, w] : windows_) {
      if (auto t = w->next_frame_time()) next = next ? std::min(*next, *t) : *t;
    }
    const auto now = Clock::now();
    if (next && *next <= now) {
      glfwPollEvents();
    } else if (next) {
      glfwWaitEventsTimeout(std::chrono::duration<double>(*next - now).count());
    } else {
      glfwWaitEvents();
    }
    WindowRequests requests;
    for (auto& [id, w] : windows_) w->handle_window_events(requests);
    for (auto& ev : queue_->drain()) handle(ev);
    if (requests.new_window) {
      cli::WindowOptions options;
      options.terminal_options.working_directory = requests.working_directory;
      if (auto err = create_window(options)) spdlog::error("Could not open window: {}", *err);
    }
    if (requests.quit) break;
    for (auto it = windows_.begin(); it != windows_.end();) {
      if (!it->second->closed()) {
        ++it;
        continue;
      }
      // The last window leaves the reference dump behind when asked to.
      if (windows_.size() == 1 && it->second->config().debug.ref_test) {
        if (auto err = it->second->write_ref_test_results()) {
          spdlog::error("{}", *err);
          first_error_ = *err;
        }
      }
      it = windows_.erase(it);
    }
    if (windows_.empty() && created_first_ && !options_.daemon) break;
    const auto t = Clock::now();
    for (auto& [id, w] : windows_) w->draw_if_needed(t);
  }
  return first_error_ ? 1 : 0;
}

}  // namespace marrowick
