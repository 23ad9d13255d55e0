#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "marrowick_config/key.hpp"
#include "marrowick_config/ui_config.hpp"

struct GLFWwindow;

namespace marrowick::window {

struct KeyInput {
  marrowick_config::KeyEvent key;
  marrowick_config::Mods mods;
  bool left_alt = false;
  bool right_alt = false;
};
struct Resized {
  int width, height;
};
struct CloseRequested {};
struct Focused {
  bool focused;
};
struct MouseButtonInput {
  marrowick_config::MouseButton button;
  bool pressed;
  marrowick_config::Mods mods;
};
struct CursorMoved {
  double x, y;
};
struct MouseWheel {
  double dx, dy;
};
struct FilesDropped {
  std::vector<std::string> paths;
};
struct ScaleChanged {
  double scale;
};
struct RedrawRequested {};
using WindowEvent = std::variant<KeyInput, Resized, CloseRequested, Focused, MouseButtonInput, CursorMoved,
                                 MouseWheel, FilesDropped, ScaleChanged, RedrawRequested>;

// One X11 window with its OpenGL context, through GLFW. Main thread only.
class Window {
 public:
  static std::variant<std::unique_ptr<Window>, std::string> create(const marrowick_config::UiConfig& config,
                                                                  const marrowick_config::Identity& identity,
                                                                  int width, int height);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  GLFWwindow* handle() const { return handle_; }
  unsigned long x11_window() const;
  void make_current();
  void swap_buffers();
  std::pair<int, int> inner_size() const;
  void set_inner_size(int width, int height);
  double scale_factor() const { return scale_factor_; }
  void set_scale_factor(double s) { scale_factor_ = s; }
  void set_title(const std::string& title);
  const std::string& title() const { return title_; }
  void set_visible(bool visible);
  void focus();
  void set_urgent();
  void maximize();
  void set_mouse_visible(bool visible);
  void set_resize_increments(int cell_width, int cell_height);
  bool focused() const;

  std::vector<WindowEvent> take_events();
  // Key presses of printable keys wait for their text until this is called.
  void flush_pending_key();

  bool has_frame = true;
  bool redraw_requested = false;
  bool hold = false;

 private:
  Window() = default;
  static void on_key(GLFWwindow*, int key, int scancode, int action, int mods);
  static void on_char(GLFWwindow*, unsigned int codepoint);
  static void on_size(GLFWwindow*, int width, int height);
  static void on_close(GLFWwindow*);
  static void on_focus(GLFWwindow*, int focused);
  static void on_mouse_button(GLFWwindow*, int button, int action, int mods);
  static void on_cursor(GLFWwindow*, double x, double y);
  static void on_scroll(GLFWwindow*, double dx, double dy);
  static void on_drop(GLFWwindow*, int count, const char** paths);
  static void on_scale(GLFWwindow*, float x, float y);
  static void on_refresh(GLFWwindow*);

  GLFWwindow* handle_ = nullptr;
  double scale_factor_ = 1.0;
  std::string title_;
  std::vector<WindowEvent> events_;
  std::optional<KeyInput> pending_;
  bool left_alt_ = false;
  bool right_alt_ = false;
};

// Process-wide windowing set-up; false when no display can be opened.
bool init_windowing(std::string& error);
void terminate_windowing();
// Wakes the main loop from any thread.
void wake_main_loop();

}  // namespace marrowick::window
