#pragma once

#include <memory>
#include <unordered_map>
#include <variant>

#include "marrowick_config/ui_config.hpp"
#include "renderer/atlas.hpp"
#include "renderer/glyph.hpp"
#include "renderer/rasterizer.hpp"

namespace marrowick::renderer {

// Puts bitmaps into textures; the text renderer provides it.
class GlyphLoader {
 public:
  virtual ~GlyphLoader() = default;
  virtual Glyph load_glyph(const RasterizedGlyph& glyph) = 0;
  virtual void clear() = 0;
};

enum class FaceKind : std::uint8_t { Regular, Bold, Italic, BoldItalic };

// Glyphs by character and face, rasterised once per font size.
class GlyphCache {
 public:
  static std::variant<std::unique_ptr<GlyphCache>, std::string> create(const marrowick_config::Font& font,
                                                                      float size_points);
  const Metrics& metrics() const { return metrics_; }
  float size() const { return size_; }
  FontKey face(FaceKind kind) const { return keys_[static_cast<std::size_t>(kind)]; }

  Glyph get(char32_t c, FaceKind face, GlyphLoader& loader, bool show_missing = true);
  // Clears the atlases and preloads the printable ASCII range of every face.
  void reset(GlyphLoader& loader);
  // A new font or size; on failure the old one stays.
  std::optional<std::string> update_font(const marrowick_config::Font& font, float size_points);

 private:
  GlyphCache() = default;
  std::optional<std::string> load(const marrowick_config::Font& font, float size_points);
  Glyph load_glyph(GlyphLoader& loader, RasterizedGlyph glyph);

  std::unique_ptr<Rasterizer> rasterizer_;
  std::array<FontKey, 4> keys_{};
  float size_ = 0;
  Metrics metrics_;
  Offset<std::int8_t> font_offset_;
  Offset<std::int8_t> glyph_offset_;
  bool builtin_ = true;
  std::unordered_map<std::uint64_t, Glyph> cache_;
};

}  // namespace marrowick::renderer
