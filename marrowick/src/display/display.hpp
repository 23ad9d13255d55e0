#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "display/bell.hpp"
#include "display/meter.hpp"
#include "display/color.hpp"
#include "display/content.hpp"
#include "display/hints.hpp"
#include "display/size_info.hpp"
#include "marrowick_config/ui_config.hpp"
#include "marrowick_terminal/event_loop.hpp"
#include "renderer/glyph_cache.hpp"
#include "renderer/graphics_renderer.hpp"
#include "renderer/renderer.hpp"
#include "window/window.hpp"

namespace marrowick::display {

struct Message {
  enum class Kind : std::uint8_t { Error, Warning };
  Kind kind = Kind::Error;
  std::string text;
  std::string target;
};

// Everything one window needs to show its terminal.
class Display {
 public:
  static std::variant<std::unique_ptr<Display>, std::string> create(std::unique_ptr<window::Window> window,
                                                                   const marrowick_config::UiConfig& config);
  ~Display();

  window::Window& window() { return *window_; }
  const SizeInfo& size() const { return size_; }
  ColorList& colors() { return colors_; }
  VisualBell& bell() { return bell_; }
  float font_size() const { return font_size_; }

  // A new inner size, font or configuration; returns true when the grid changed.
  bool handle_resize(int width, int height, const marrowick_config::UiConfig& config, std::size_t message_lines);
  bool change_font_size(float points, const marrowick_config::UiConfig& config, std::size_t message_lines);
  void update_config(const marrowick_config::UiConfig& config);

  // Draws one frame: the terminal is locked only while its cells are copied.
  void draw(marrowick_terminal::event_loop::TermLock& terminal, const marrowick_config::UiConfig& config,
            const std::optional<Message>& message, const std::optional<std::string>& search_bar = std::nullopt);

  bool cursor_blink_hidden = false;
  const HintState* hints = nullptr;
  // The next frame's pixels (RGBA, rows bottom to top) are copied here
  // before it is presented; for tests and screenshots.
  std::vector<std::uint8_t>* capture = nullptr;

 private:
  Display() = default;
  void compute_size(const marrowick_config::UiConfig& config, int width, int height, std::size_t message_lines);
  void draw_line_indicator(const marrowick_config::UiConfig& config, std::size_t total_lines,
                           std::optional<std::size_t> obstructed, std::int64_t line);

  std::unique_ptr<window::Window> window_;
  std::unique_ptr<renderer::GlyphCache> glyph_cache_;
  std::unique_ptr<renderer::Renderer> renderer_;
  std::unique_ptr<renderer::GraphicsRenderer> graphics_;
  SizeInfo size_;
  ColorList colors_;
  VisualBell bell_{marrowick_config::BellAnimation::Linear, 0};
  RenderMeter meter_;
  float font_size_ = 11.25f;
  float cell_width_ = 1;
  float cell_height_ = 1;
};

}  // namespace marrowick::display
