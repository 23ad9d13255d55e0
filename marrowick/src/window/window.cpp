#include "window/window.hpp"

#include "window/icon.hpp"

#include <algorithm>
#include <cmath>

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <spdlog/spdlog.h>

#include "window/key_translate.hpp"

namespace marrowick::window {

using marrowick_config::Key;
using marrowick_config::KeyLocation;
using marrowick_config::NamedKey;
namespace mods = marrowick_config::mods;

// The X11 window id of a GLFW window (declared here so the native header's
// extension headers are not needed).
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

namespace {
Window* self(GLFWwindow* w) { return static_cast<Window*>(glfwGetWindowUserPointer(w)); }
void on_glfw_error(int code, const char* text) { spdlog::debug("GLFW error {}: {}", code, text); }
}  // namespace

bool init_windowing(std::string& error) {
  glfwSetErrorCallback(on_glfw_error);
#ifdef GLFW_X11_XCB_VULKAN_SURFACE
  glfwInitHint(GLFW_X11_XCB_VULKAN_SURFACE, GLFW_FALSE);
#endif
  if (!glfwInit()) {
    const char* text = nullptr;
    glfwGetError(&text);
    error = text ? text : "unable to initialise the windowing system";
    return false;
  }
  return true;
}

void terminate_windowing() { glfwTerminate(); }

void wake_main_loop() { glfwPostEmptyEvent(); }

std::variant<std::unique_ptr<Window>, std::string> Window::create(const marrowick_config::UiConfig& config,
                                                                 const marrowick_config::Identity& identity,
                                                                 int width, int height) {
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_DEPTH_BITS, 0);
  glfwWindowHint(GLFW_STENCIL_BITS, 0);
  glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
  glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, config.window.opacity < 1.0f ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_DECORATED, config.window.decorations == marrowick_config::Decorations::None ? GLFW_FALSE : GLFW_TRUE);
  glfwWindowHint(GLFW_FLOATING, config.window.level == marrowick_config::WindowLevel::AlwaysOnTop);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, identity.class_general.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, identity.class_instance.c_str());
  const bool debug = spdlog::get_level() <= spdlog::level::debug;
  // OpenGL 3.3 first, then 2.1; the renderer needs GLSL 3.30.
  struct Attempt {
    int major, minor;
    bool core;
  } attempts[] = {{3, 3, true}, {2, 1, false}};
  GLFWwindow* handle = nullptr;
  for (const auto& a : attempts) {
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, a.major);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, a.minor);
    glfwWindowHint(GLFW_OPENGL_PROFILE, a.core ? GLFW_OPENGL_CORE_PROFILE : GLFW_OPENGL_ANY_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, a.core ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, debug ? GLFW_TRUE : GLFW_FALSE);
    handle = glfwCreateWindow(std::max(width, 1), std::max(height, 1), identity.title.c_str(),
                              config.window.startup_mode == marrowick_config::StartupMode::Fullscreen
                                  ? glfwGetPrimaryMonitor()
                                  : nullptr,
                              nullptr);
    if (handle) break;
  }
  if (!handle) {
    const char* text = nullptr;
    glfwGetError(&text);
    return std::string("Error creating GL context; ") + (text ? text : "unknown error");
  }
  std::unique_ptr<Window> w(new Window());
  w->handle_ = handle;
  w->title_ = identity.title;
  float sx = 1, sy = 1;
  glfwGetWindowContentScale(handle, &sx, &sy);
  w->scale_factor_ = std::isfinite(sx) && sx > 0 ? sx : 1.0;
  glfwSetWindowUserPointer(handle, w.get());
  // The window manager's icon (on X11 the window's icon property).
  std::vector<std::vector<std::uint8_t>> icon_data;
  std::vector<GLFWimage> icons;
  for (int size : ICON_SIZES) icon_data.push_back(icon_pixels(size));
  for (std::size_t i = 0; i < icon_data.size(); ++i) icons.push_back(GLFWimage{ICON_SIZES[i], ICON_SIZES[i], icon_data[i].data()});
  glfwSetWindowIcon(handle, static_cast<int>(icons.size()), icons.data());
  glfwSetKeyCallback(handle, on_key);
  glfwSetCharCallback(handle, on_char);
  glfwSetFramebufferSizeCallback(handle, on_size);
  glfwSetWindowCloseCallback(handle, on_close);
  glfwSetWindowFocusCallback(handle, on_focus);
  glfwSetMouseButtonCallback(handle, on_mouse_button);
  glfwSetCursorPosCallback(handle, on_cursor);
  glfwSetScrollCallback(handle, on_scroll);
  glfwSetDropCallback(handle, on_drop);
  glfwSetWindowContentScaleCallback(handle, on_scale);
  glfwSetWindowRefreshCallback(handle, on_refresh);
  if (config.window.position) {
    glfwSetWindowPos(handle, config.window.position->x, config.window.position->y);
  }
  return w;
}

Window::~Window() {
  if (handle_) glfwDestroyWindow(handle_);
}

unsigned long Window::x11_window() const { return glfwGetX11Window(handle_); }
void Window::make_current() { glfwMakeContextCurrent(handle_); }
void Window::swap_buffers() { glfwSwapBuffers(handle_); }
std::pair<int, int> Window::inner_size() const {
  int w = 0, h = 0;
  glfwGetFramebufferSize(handle_, &w, &h);
  return {w, h};
}
void Window::set_inner_size(int width, int height) { glfwSetWindowSize(handle_, std::max(width, 1), std::max(height, 1)); }
void Window::set_title(const std::string& title) {
  title_ = title;
  glfwSetWindowTitle(handle_, title.c_str());
}
void Window::set_visible(bool visible) {
  if (visible) glfwShowWindow(handle_);
  else glfwHideWindow(handle_);
}
void Window::focus() { glfwFocusWindow(handle_); }
void Window::set_urgent() { glfwRequestWindowAttention(handle_); }
void Window::maximize() { glfwMaximizeWindow(handle_); }
void Window::set_mouse_visible(bool visible) {
  glfwSetInputMode(handle_, GLFW_CURSOR, visible ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_HIDDEN);
}
void Window::set_resize_increments(int, int) {}
bool Window::focused() const { return glfwGetWindowAttrib(handle_, GLFW_FOCUSED) == GLFW_TRUE; }

std::vector<WindowEvent> Window::take_events() {
  flush_pending_key();
  std::vector<WindowEvent> out;
  out.swap(events_);
  return out;
}

void Window::flush_pending_key() {
  if (!pending_) return;
  auto& p = *pending_;
  // No text came (Control or Alt held): make it from the key itself.
  if (p.key.text.empty()) {
    std::string t = p.key.logical.text;
    if (p.mods & mods::CONTROL) t = control_text(p.key.without_modifiers.text);
    p.key.text = t;
  }
  events_.emplace_back(std::move(p));
  pending_.reset();
}

void Window::on_key(GLFWwindow* w, int key, int scancode, int action, int glfw_mods) {
  Window* win = self(w);
  win->flush_pending_key();
  if (key == GLFW_KEY_LEFT_ALT) win->left_alt_ = action != GLFW_RELEASE;
  if (key == GLFW_KEY_RIGHT_ALT) win->right_alt_ = action != GLFW_RELEASE;
  KeyInput in;
  in.mods = mods_from_glfw(glfw_mods);
  in.left_alt = win->left_alt_;
  in.right_alt = win->right_alt_;
  in.key.pressed = action != GLFW_RELEASE;
  in.key.repeat = action == GLFW_REPEAT;
  in.key.location = location_from_glfw(key);
  if (auto named = named_from_glfw(key)) {
    in.key.logical = Key::of(*named);
    in.key.without_modifiers = in.key.logical;
    if (in.key.pressed) in.key.text = named_key_text(*named);
    win->events_.emplace_back(std::move(in));
    return;
  }
  const char* name = glfwGetKeyName(key, scancode);
  if (!name) {
    in.key.logical.kind = Key::Kind::Unidentified;
    win->events_.emplace_back(std::move(in));
    return;
  }
  std::string plain = name;
  in.key.without_modifiers = Key::character(plain);
  in.key.logical = Key::character((in.mods & mods::SHIFT) ? shifted_ascii(plain) : plain);
  if (!in.key.pressed) {
    win->events_.emplace_back(std::move(in));
    return;
  }
  // The text arrives separately, right after.
  win->pending_ = std::move(in);
}

void Window::on_char(GLFWwindow* w, unsigned int codepoint) {
  Window* win = self(w);
  std::string text = utf8(static_cast<char32_t>(codepoint));
  if (win->pending_) {
    win->pending_->key.text = text;
    win->pending_->key.logical = Key::character(text);
    win->flush_pending_key();
    return;
  }
  if (codepoint < 0x80) return;  // already sent with its key
  KeyInput in;
  in.key.logical = Key::character(text);
  in.key.without_modifiers = in.key.logical;
  in.key.text = text;
  win->events_.emplace_back(std::move(in));
}

void Window::on_size(GLFWwindow* w, int width, int height) { self(w)->events_.emplace_back(Resized{width, height}); }
void Window::on_close(GLFWwindow* w) {
  glfwSetWindowShouldClose(w, GLFW_FALSE);
  self(w)->events_.emplace_back(CloseRequested{});
}
void Window::on_focus(GLFWwindow* w, int focused) { self(w)->events_.emplace_back(Focused{focused == GLFW_TRUE}); }
void Window::on_mouse_button(GLFWwindow* w, int button, int action, int glfw_mods) {
  using marrowick_config::MouseButton;
  MouseButton b = MouseButton::Other;
  if (button == GLFW_MOUSE_BUTTON_LEFT) b = MouseButton::Left;
  else if (button == GLFW_MOUSE_BUTTON_RIGHT) b = MouseButton::Right;
  else if (button == GLFW_MOUSE_BUTTON_MIDDLE) b = MouseButton::Middle;
  else if (button == GLFW_MOUSE_BUTTON_4) b = MouseButton::Back;
  else if (button == GLFW_MOUSE_BUTTON_5) b = MouseButton::Forward;
  self(w)->events_.emplace_back(MouseButtonInput{b, action == GLFW_PRESS, mods_from_glfw(glfw_mods)});
}
void Window::on_cursor(GLFWwindow* w, double x, double y) {
  // Cursor positions are in window coordinates; the grid is in pixels.
  float sx = 1, sy = 1;
  glfwGetWindowContentScale(w, &sx, &sy);
  self(w)->events_.emplace_back(CursorMoved{x * sx, y * sy});
}
void Window::on_scroll(GLFWwindow* w, double dx, double dy) { self(w)->events_.emplace_back(MouseWheel{dx, dy}); }
void Window::on_drop(GLFWwindow* w, int count, const char** paths) {
  FilesDropped d;
  for (int i = 0; i < count; ++i) d.paths.emplace_back(paths[i]);
  self(w)->events_.emplace_back(std::move(d));
}
void Window::on_scale(GLFWwindow* w, float x, float) {
  if (std::isfinite(x) && x > 0) self(w)->events_.emplace_back(ScaleChanged{x});
}
void Window::on_refresh(GLFWwindow* w) { self(w)->events_.emplace_back(RedrawRequested{}); }

}  // namespace marrowick::window
