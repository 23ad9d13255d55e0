#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "clipboard/clipboard.hpp"
#include "display/display.hpp"
#include "marrowick_config/load.hpp"
#include "marrowick_terminal/event_loop.hpp"
#include "marrowick_terminal/search.hpp"
#include "program_shell/cli.hpp"
#include "program_shell/events.hpp"

namespace marrowick {

// What a window asks of the program around it.
struct WindowRequests {
  bool new_window = false;
  std::optional<std::string> working_directory;  // for the new window
  bool quit = false;
};

// One terminal window: its shell, terminal, PTY reader thread and display.
class WindowContext {
 public:
  static std::variant<std::unique_ptr<WindowContext>, std::string> create(
      WindowId id, const marrowick_config::Loaded& loaded, const cli::WindowOptions& options,
      std::shared_ptr<EventQueue> queue, std::shared_ptr<clipboard::Clipboard> clipboard = nullptr);
  ~WindowContext();

  WindowId id() const { return id_; }
  display::Display& display() { return *display_; }
  marrowick_terminal::event_loop::TermLock& terminal() { return *terminal_; }
  const marrowick_config::UiConfig& config() const { return loaded_.config; }
  const marrowick_config::Loaded& loaded() const { return loaded_; }
  bool closed() const { return closed_; }
  bool dirty() const { return dirty_; }

  void handle_window_events(WindowRequests& requests);
  void handle_terminal_event(marrowick_terminal::event::Event event);
  // A new configuration for this window (its own options applied again on top).
  void update_config(const marrowick_config::Loaded& global, const std::vector<std::string>& runtime_options);
  std::vector<std::string> add_runtime_options(const std::vector<std::string>& options,
                                               const marrowick_config::Loaded& global);
  void reset_runtime_options(const marrowick_config::Loaded& global);
  void set_message(std::optional<display::Message> message);
  void draw_if_needed(std::chrono::steady_clock::time_point now, bool force = false);
  std::optional<std::chrono::steady_clock::time_point> next_frame_time() const;
  void close();
  // The reference dump: "./grid.json", "./size.json" and "./config.json".
  std::optional<std::string> write_ref_test_results();

 private:
  WindowContext() = default;
  void write_to_pty(std::string bytes);
  void key_input(const window::KeyInput& in, WindowRequests& requests);
  bool process_key_bindings(const window::KeyInput& in, WindowRequests& requests);
  void execute(const marrowick_config::Action& action, WindowRequests& requests);
  void mouse_button(const window::MouseButtonInput& in);
  void mouse_moved(double x, double y);
  void mouse_wheel(double dx, double dy);
  void paste(const std::string& text, bool bracketed_allowed);
  void copy_selection(marrowick_terminal::ClipboardType type);
  void resize(int width, int height);
  void apply_size_to_terminal();
  std::optional<std::pair<std::size_t, std::size_t>> cell_at(double x, double y, bool clamp) const;
  std::size_t message_lines() const;
  void start_search(bool forward);
  void search_action(const std::string& name);
  void update_search(bool typing);
  void goto_match(marrowick_terminal::Term& term, std::optional<std::size_t> limit);
  void run_delayed_search(std::chrono::steady_clock::time_point now);
  static constexpr std::size_t SEARCH_TYPING_LIMIT = 1000;
  static constexpr std::chrono::milliseconds SEARCH_DELAY{500};
  std::optional<std::chrono::steady_clock::time_point> search_deadline_;
  std::optional<std::string> search_bar_text() const;

  struct SearchState {
    bool forward = true;
    std::string text;
    std::unique_ptr<marrowick_terminal::RegexSearch> regex;
    marrowick_terminal::Point origin{};
    std::optional<marrowick_terminal::SearchMatch> focused;
  };
  std::optional<SearchState> search_;
  struct ViSearch {
    std::unique_ptr<marrowick_terminal::RegexSearch> regex;
    bool forward = true;
  };
  std::optional<ViSearch> vi_search_;
  void vi_search(marrowick_terminal::Term& term, const std::string& name);
  std::unique_ptr<display::HintState> hints_;
  std::shared_ptr<clipboard::Clipboard> clipboard_;
  void open_url(const std::string& url);
  void start_hint(std::size_t index);
  void run_hint(const std::string& text);
  std::size_t active_hint_ = 0;
  void spawn_detached(const marrowick_config::Program& program);
  pid_t shell_pid_ = -1;

  WindowId id_ = 0;
  marrowick_config::Loaded loaded_;
  cli::WindowOptions options_;
  std::vector<std::string> runtime_options_;
  std::unique_ptr<display::Display> display_;
  std::shared_ptr<marrowick_terminal::event_loop::TermLock> terminal_;
  std::unique_ptr<marrowick_terminal::event_loop::Notifier> notifier_;
  bool closed_ = false;
  bool dirty_ = true;
  bool hold_ = false;
  bool child_exited_ = false;
  marrowick_config::Mods mods_ = 0;
  double mouse_x_ = 0;
  double mouse_y_ = 0;
  bool left_down_ = false;
  std::optional<display::Message> message_;
  std::chrono::steady_clock::time_point last_frame_{};
  std::chrono::steady_clock::time_point last_click_{};
  // Blinking restarts with every key press and stops after the configured time.
  std::chrono::steady_clock::time_point blink_start_ = std::chrono::steady_clock::now();
  bool blinking_ = false;
  bool blink_hidden(std::chrono::steady_clock::time_point now) const;
  std::optional<std::chrono::steady_clock::time_point> next_blink(std::chrono::steady_clock::time_point now) const;
  int click_count_ = 0;
};

}  // namespace marrowick
