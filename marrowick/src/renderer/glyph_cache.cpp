#include "renderer/glyph_cache.hpp"

#include <spdlog/spdlog.h>

#include "renderer/builtin_font.hpp"

#include <utf8proc.h>

namespace marrowick::renderer {

namespace {
std::uint64_t cache_key(char32_t c, FontKey k) { return (static_cast<std::uint64_t>(k) << 32) | c; }

FontDesc desc_of(const marrowick_config::FontDescription& d, Slant slant, Weight weight) {
  return FontDesc{d.family, d.style, slant, weight};
}
}  // namespace

std::variant<std::unique_ptr<GlyphCache>, std::string> GlyphCache::create(const marrowick_config::Font& font,
                                                                         float size_points) {
  auto r = Rasterizer::create();
  if (auto* e = std::get_if<std::string>(&r)) return *e;
  std::unique_ptr<GlyphCache> cache(new GlyphCache());
  cache->rasterizer_ = std::move(std::get<0>(r));
  if (auto e = cache->load(font, size_points)) return *e;
  return cache;
}

std::optional<std::string> GlyphCache::load(const marrowick_config::Font& font, float size_points) {
  font_offset_ = {font.offset.x, font.offset.y};
  glyph_offset_ = {font.glyph_offset.x, font.glyph_offset.y};
  const FontDesc regular = desc_of(font.normal, Slant::Normal, Weight::Normal);
  auto rk = rasterizer_->load_font(regular, size_points);
  if (auto* e = std::get_if<std::string>(&rk)) {
    spdlog::error("{}", *e);
    rk = rasterizer_->load_font(desc_of(marrowick_config::FontDescription{}, Slant::Normal, Weight::Normal),
                                size_points);
    if (auto* e2 = std::get_if<std::string>(&rk)) return *e2;
  }
  std::array<FontKey, 4> keys{};
  keys[0] = std::get<FontKey>(rk);
  const FontDesc others[] = {desc_of(font.bold_face(), Slant::Normal, Weight::Bold),
                             desc_of(font.italic_face(), Slant::Italic, Weight::Normal),
                             desc_of(font.bold_italic_face(), Slant::Italic, Weight::Bold)};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& d = others[i];
    const bool same = d.family == regular.family &&
                      (d.style || regular.style ? d.style == regular.style
                                                : d.slant == regular.slant && d.weight == regular.weight);
    if (same) {
      keys[i + 1] = keys[0];
      continue;
    }
    auto k = rasterizer_->load_font(d, size_points);
    keys[i + 1] = std::holds_alternative<FontKey>(k) ? std::get<FontKey>(k) : keys[0];
  }
  (void)rasterizer_->get_glyph(U'm', keys[0], size_points);
  auto m = rasterizer_->metrics(keys[0], size_points);
  if (auto* e = std::get_if<std::string>(&m)) return *e;
  metrics_ = std::get<Metrics>(m);
  metrics_.strikeout_position += static_cast<float>(glyph_offset_.y);
  keys_ = keys;
  size_ = size_points;
  builtin_ = font.builtin_box_drawing;
  return std::nullopt;
}

std::optional<std::string> GlyphCache::update_font(const marrowick_config::Font& font, float size_points) {
  auto e = load(font, size_points);
  if (!e) spdlog::info("Font size changed to {} px", size_points * 96.0f / 72.0f);
  return e;
}

Glyph GlyphCache::load_glyph(GlyphLoader& loader, RasterizedGlyph g) {
  g.left += glyph_offset_.x;
  g.top += glyph_offset_.y - static_cast<std::int32_t>(metrics_.descent);
  if (g.character >= 0xA0 && utf8proc_charwidth(static_cast<utf8proc_int32_t>(g.character)) == 0) {
    g.left += static_cast<std::int32_t>(metrics_.average_advance);
  }
  return loader.load_glyph(g);
}

Glyph GlyphCache::get(char32_t c, FaceKind face, GlyphLoader& loader, bool show_missing) {
  const FontKey fk = keys_[static_cast<std::size_t>(face)];
  const auto key = cache_key(c, fk);
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  Glyph glyph;
  std::optional<RasterizedGlyph> builtin;
  if (builtin_) builtin = builtin_glyph(c, metrics_, font_offset_, glyph_offset_);
  if (builtin) {
    glyph = load_glyph(loader, std::move(*builtin));
  } else {
    auto r = rasterizer_->get_glyph(c, fk, size_);
    if (auto* g = std::get_if<RasterizedGlyph>(&r)) {
      glyph = load_glyph(loader, std::move(*g));
    } else {
      auto& err = std::get<RasterError>(r);
      if (err.missing && show_missing && err.placeholder) {
        const auto missing_key = cache_key(0, fk);
        if (auto it = cache_.find(missing_key); it != cache_.end()) {
          glyph = it->second;
        } else {
          glyph = load_glyph(loader, std::move(*err.placeholder));
          cache_.emplace(missing_key, glyph);
        }
      } else {
        RasterizedGlyph empty;
        empty.character = U' ';
        glyph = load_glyph(loader, empty);
      }
    }
  }
  return cache_.emplace(key, glyph).first->second;
}

void GlyphCache::reset(GlyphLoader& loader) {
  loader.clear();
  cache_.clear();
  for (auto face : {FaceKind::Regular, FaceKind::Bold, FaceKind::Italic, FaceKind::BoldItalic}) {
    for (char32_t c = 0x20; c <= 0x7E; ++c) get(c, face, loader, true);
  }
}

}  // namespace marrowick::renderer
