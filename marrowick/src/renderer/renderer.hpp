#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <epoxy/gl.h>

#include "display/content.hpp"
#include "marrowick_config/ui_config.hpp"
#include "renderer/glyph_cache.hpp"
#include "renderer/rects.hpp"
#include "renderer/shader.hpp"

namespace marrowick::renderer {

// The GLSL 3.30 text pipeline: one instance per cell, drawn once for the
// backgrounds and once for the glyphs, with dual-source blending.
class TextRenderer;
class RectRenderer;

class Renderer {
 public:
  static std::variant<std::unique_ptr<Renderer>, std::string> create(
      std::optional<marrowick_config::RendererPreference> preference);
  ~Renderer();

  void clear(display::Rgb color, float alpha);
  void resize(const display::SizeInfo& size);
  void set_viewport(const display::SizeInfo& size);
  // Draws the cells and gathers their decoration lines.
  void draw_cells(const display::SizeInfo& size, GlyphCache& cache, std::span<const display::RenderableCell> cells,
                  RenderLines& lines);
  void draw_string(std::size_t line, std::size_t column, display::Rgb fg, display::Rgb bg, std::u32string_view text,
                   const display::SizeInfo& size, GlyphCache& cache);
  void draw_rects(const display::SizeInfo& size, std::vector<KindedRect> rects);
  GlyphLoader& loader();
  void finish() { glFinish(); }
  const std::string& renderer_name() const { return renderer_name_; }
  // True once the GPU has reset this context (only when the context asked
  // to be told); the renderer must then be built anew.
  bool check_context_reset();

 private:
  Renderer() = default;
  std::unique_ptr<TextRenderer> text_;
  std::unique_ptr<RectRenderer> rects_;
  std::string renderer_name_;
  bool robustness_ = false;
};

// The GL string query with its error texts.
std::variant<std::string, std::string> gl_get_string(GLenum id, const char* description);
// The kind of a GPU reset status for the log, or nothing when there was none.
std::optional<std::string_view> gpu_reset_kind(GLenum status);
// Whether a shading-language version selects the GLSL 3.30 pipeline.
bool prefers_glsl3(std::string_view shading_language_version);

}  // namespace marrowick::renderer
