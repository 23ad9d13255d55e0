#include "display/display.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <spdlog/spdlog.h>

namespace marrowick::display {

namespace {

float clamp_font(float points) {
  if (!std::isfinite(points)) return 11.25f;
  return std::clamp(points, 1.0f, 3999.0f);
}

// The message's text cut into lines that fit the columns.
std::vector<std::u32string> message_lines(const std::string& text, std::size_t columns) {
  std::vector<std::u32string> lines;
  std::u32string cur;
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    char32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
    for (int k = 1; k < len && i + static_cast<std::size_t>(k) < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
    i += static_cast<std::size_t>(len);
    if (cp == U'\n') {
      lines.push_back(cur);
      cur.clear();
      continue;
    }
    if (cp < 0x20) cp = U' ';
    cur.push_back(cp);
    if (cur.size() >= columns) {
      lines.push_back(cur);
      cur.clear();
    }
  }
  if (!cur.empty() || lines.empty()) lines.push_back(cur);
  return lines;
}

}  // namespace

std::variant<std::unique_ptr<Display>, std::string> Display::create(std::unique_ptr<window::Window> window,
                                                                   const marrowick_config::UiConfig& config) {
  std::unique_ptr<Display> d(new Display());
  d->window_ = std::move(window);
  d->font_size_ = clamp_font(config.font.size * static_cast<float>(d->window_->scale_factor()));
  spdlog::debug("Loading \"{}\" font", config.font.normal.family);
  auto cache = renderer::GlyphCache::create(config.font, d->font_size_);
  if (auto* e = std::get_if<std::string>(&cache)) return *e;
  d->glyph_cache_ = std::move(std::get<0>(cache));
  const auto& m = d->glyph_cache_->metrics();
  d->cell_width_ = std::max(std::floor(static_cast<float>(m.average_advance) + config.font.offset.x), 1.0f);
  d->cell_height_ = std::max(std::floor(static_cast<float>(m.line_height) + config.font.offset.y), 1.0f);

  const float scale = static_cast<float>(d->window_->scale_factor());
  const float pad_x = std::floor(scale * config.window.padding.x);
  const float pad_y = std::floor(scale * config.window.padding.y);
  const auto dims = config.window.dimensions();
  if (dims) {
    // Large configured sizes are clamped to what a window can be.
    const double w = 2 * pad_x + d->cell_width_ * std::max<double>(dims->first, 2);
    const double h = 2 * pad_y + d->cell_height_ * dims->second;
    d->window_->set_inner_size(static_cast<int>(std::min(w, 16384.0)), static_cast<int>(std::min(h, 16384.0)));
  }
  d->window_->make_current();
  auto renderer = renderer::Renderer::create(config.debug.renderer);
  if (auto* e = std::get_if<std::string>(&renderer)) return *e;
  d->renderer_ = std::move(std::get<0>(renderer));
  auto graphics = renderer::GraphicsRenderer::create();
  if (auto* e = std::get_if<std::string>(&graphics)) return *e;
  d->graphics_ = std::move(std::get<0>(graphics));
  spdlog::debug("Filling glyph cache with common glyphs");
  d->glyph_cache_->reset(d->renderer_->loader());

  auto [w, h] = d->window_->inner_size();
  d->compute_size(config, w, h, 0);
  spdlog::info("Cell size: {} x {}", d->cell_width_, d->cell_height_);
  spdlog::info("Padding: {} x {}", d->size_.padding_x, d->size_.padding_y);
  spdlog::info("Width: {}, Height: {}", d->size_.width, d->size_.height);
  d->renderer_->resize(d->size_);
  d->renderer_->clear(config.colors.primary.background, config.window.opacity);
  d->window_->swap_buffers();
  d->renderer_->finish();
  d->window_->set_visible(true);
  d->window_->focus();
  if (config.window.startup_mode == marrowick_config::StartupMode::Maximized) d->window_->maximize();
  glfwSwapInterval(0);
  d->colors_ = ColorList::from(config.colors);
  d->bell_ = VisualBell(config.bell.animation, config.bell.duration);
  return d;
}

Display::~Display() {
  if (window_) window_->make_current();
  graphics_.reset();
  renderer_.reset();
}

void Display::compute_size(const marrowick_config::UiConfig& config, int width, int height,
                           std::size_t reserved) {
  const float scale = static_cast<float>(window_->scale_factor());
  size_ = SizeInfo::make(static_cast<float>(width), static_cast<float>(height), cell_width_, cell_height_,
                         std::floor(scale * config.window.padding.x), std::floor(scale * config.window.padding.y),
                         config.window.dynamic_padding && !config.window.dimensions())
              .reserve_lines(reserved);
}

bool Display::handle_resize(int width, int height, const marrowick_config::UiConfig& config,
                            std::size_t message_lines) {
  if (width <= 0 || height <= 0) return false;
  const SizeInfo old = size_;
  compute_size(config, width, height, message_lines);
  window_->make_current();
  renderer_->resize(size_);
  return old.screen_lines != size_.screen_lines || old.columns != size_.columns;
}

bool Display::change_font_size(float points, const marrowick_config::UiConfig& config, std::size_t message_lines) {
  window_->make_current();
  const float size = clamp_font(points);
  if (auto e = glyph_cache_->update_font(config.font, size)) {
    spdlog::error("{}", *e);
  } else {
    font_size_ = size;
  }
  glyph_cache_->reset(renderer_->loader());
  const auto& m = glyph_cache_->metrics();
  cell_width_ = std::max(std::floor(static_cast<float>(m.average_advance) + config.font.offset.x), 1.0f);
  cell_height_ = std::max(std::floor(static_cast<float>(m.line_height) + config.font.offset.y), 1.0f);
  spdlog::info("Cell size: {} x {}", cell_width_, cell_height_);
  auto [w, h] = window_->inner_size();
  return handle_resize(w, h, config, message_lines);
}

void Display::update_config(const marrowick_config::UiConfig& config) {
  colors_ = ColorList::from(config.colors);
  bell_.update(config.bell.animation, config.bell.duration);
}

void Display::draw(marrowick_terminal::event_loop::TermLock& terminal, const marrowick_config::UiConfig& config,
                   const std::optional<Message>& message, const std::optional<std::string>& search_bar) {
  const RenderMeter::Sampler sample(meter_);
  Snapshot snap;
  marrowick_terminal::graphics::UpdateQueues queues;
  // What the line indicator shows: in vi mode the vi cursor's distance from
  // the bottom, else while searching the display offset.
  std::optional<std::int64_t> indicator_line;
  std::optional<std::size_t> obstructed;
  std::size_t total_lines = 0;
  {
    auto term = terminal.lock();
    SnapshotInputs inputs{cursor_blink_hidden, search_bar.has_value(), false, nullptr, nullptr};
    if (hints && hints->active()) {
      inputs.hint_matches = &hints->matches();
      inputs.hint_labels = &hints->labels();
    }
    snap = take_snapshot(*term, config, colors_, inputs);
    total_lines = term->grid().total_lines();
    const auto offset = static_cast<std::int64_t>(term->grid().display_offset());
    if (term->mode() & marrowick_terminal::mode::VI) {
      const auto vi = term->vi_cursor().point;
      indicator_line = static_cast<std::int64_t>(size_.screen_lines) - 1 - vi.line;
      if (vi.line == -offset) obstructed = vi.column;
    } else if (search_bar) {
      indicator_line = offset;
    }
    term->reset_damage();
    queues = term->graphics().take_queues();
  }
  window_->make_current();
  if (renderer_->check_context_reset()) {
    // The window keeps its context (the windowing library makes one per
    // window); everything built in it is made again and the frame redrawn.
    auto renderer = renderer::Renderer::create(config.debug.renderer);
    auto graphics = renderer::GraphicsRenderer::create();
    if (renderer.index() == 0 && graphics.index() == 0) {
      renderer_ = std::move(std::get<0>(renderer));
      graphics_ = std::move(std::get<0>(graphics));
      glyph_cache_->reset(renderer_->loader());
      renderer_->resize(size_);
    } else {
      spdlog::error("Unable to rebuild the renderer after a GPU reset");
    }
  }
  graphics_->apply(std::move(queues), size_);
  renderer_->clear(snap.background, config.window.opacity);
  renderer::RenderLines lines;
  renderer_->set_viewport(size_);
  renderer_->draw_cells(size_, *glyph_cache_, snap.cells, lines);
  graphics_->draw(snap.cells, size_);
  if (indicator_line) draw_line_indicator(config, total_lines, obstructed, *indicator_line);
  std::vector<renderer::KindedRect> rects = lines.rects(glyph_cache_->metrics(), size_);
  for (const auto& r : cursor_rects(snap.cursor, size_, config.cursor.thickness)) rects.push_back({r, renderer::RectKind::Normal});
  const double intensity = bell_.intensity();
  if (intensity > 0) {
    rects.push_back({RenderRect{0, 0, size_.width, size_.height, config.bell.color, static_cast<float>(intensity)},
                     renderer::RectKind::Normal});
  }
  if (search_bar) {
    // The bar under the grid, in the footer colours, cut from its start to fit.
    const Rgb fg = config.colors.footer_bar.foreground.value_or(config.colors.primary.background);
    const Rgb bg = config.colors.footer_bar.background.value_or(config.colors.primary.foreground);
    std::u32string text = message_lines(*search_bar, 1u << 20).front();
    if (text.size() + 1 > size_.columns) text = U"\u2026" + text.substr(text.size() + 2 - size_.columns);
    text.push_back(U' ');
    const std::size_t cursor_column = text.size() - 1;
    text.resize(size_.columns, U' ');
    renderer_->draw_string(size_.screen_lines, 0, fg, bg, text, size_, *glyph_cache_);
    const float t = std::max(std::round(size_.cell_width * config.cursor.thickness), 1.0f);
    rects.push_back({RenderRect{size_.padding_x + static_cast<float>(cursor_column) * size_.cell_width,
                                size_.padding_y + static_cast<float>(size_.screen_lines + 1) * size_.cell_height - t,
                                size_.cell_width, t, fg, 1},
                     renderer::RectKind::Normal});
  }
  if (message) {
    const auto text_lines = message_lines(message->text, size_.columns);
    const std::size_t first_line = size_.screen_lines + (search_bar ? 1 : 0);
    const float y = size_.padding_y + static_cast<float>(first_line) * size_.cell_height;
    const Rgb bar = message->kind == Message::Kind::Error ? config.colors.normal[1] : config.colors.normal[3];
    rects.push_back({RenderRect{0, y, size_.width, size_.height - y, bar, 1}, renderer::RectKind::Normal});
    renderer_->draw_rects(size_, std::move(rects));
    rects.clear();
    for (std::size_t i = 0; i < text_lines.size(); ++i) {
      renderer_->draw_string(first_line + i, 0, config.colors.primary.background, bar, text_lines[i], size_,
                             *glyph_cache_);
    }
  }
  renderer_->draw_rects(size_, std::move(rects));
  if (config.debug.render_timer) {
    const std::string text = fmt::format("{:.3f} usec", meter_.average());
    const std::size_t line = size_.screen_lines >= 2 ? size_.screen_lines - 2 : 0;
    renderer_->draw_string(line, 0, config.colors.primary.background, config.colors.normal[1],
                           std::u32string(text.begin(), text.end()), size_, *glyph_cache_);
  }
  if (capture) {
    const auto w = static_cast<GLsizei>(size_.width), h = static_cast<GLsizei>(size_.height);
    capture->assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, capture->data());
    capture = nullptr;
  }
  window_->swap_buffers();
}

void Display::draw_line_indicator(const marrowick_config::UiConfig& config, std::size_t total_lines,
                                  std::optional<std::size_t> obstructed, std::int64_t line) {
  const std::string text = fmt::format("[{}/{}]", line, total_lines > 0 ? total_lines - 1 : 0);
  const std::size_t start = size_.columns > text.size() ? size_.columns - text.size() : 0;
  if (obstructed && *obstructed >= start) return;
  const Rgb fg = config.colors.line_indicator.foreground.value_or(config.colors.primary.background);
  const Rgb bg = config.colors.line_indicator.background.value_or(config.colors.primary.foreground);
  renderer_->draw_string(0, start, fg, bg, std::u32string(text.begin(), text.end()), size_, *glyph_cache_);
}

}  // namespace marrowick::display
