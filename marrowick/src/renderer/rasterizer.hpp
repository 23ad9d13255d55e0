#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "renderer/glyph.hpp"

namespace marrowick::renderer {

enum class Slant : std::uint8_t { Normal, Italic };
enum class Weight : std::uint8_t { Normal, Bold };

struct FontDesc {
  std::string family;
  std::optional<std::string> style;  // a specific style, else slant and weight
  Slant slant = Slant::Normal;
  Weight weight = Weight::Normal;
  bool operator==(const FontDesc&) const = default;
};

using FontKey = std::uint32_t;

struct RasterError {
  std::string text;
  // The font has no glyph for the character; `placeholder` is what to show.
  bool missing = false;
  std::optional<RasterizedGlyph> placeholder;
};

// Faces through fontconfig, bitmaps through FreeType. Sizes are in points at 96 DPI.
class Rasterizer {
 public:
  static std::variant<std::unique_ptr<Rasterizer>, std::string> create();
  ~Rasterizer();
  Rasterizer(const Rasterizer&) = delete;
  Rasterizer& operator=(const Rasterizer&) = delete;

  std::variant<FontKey, std::string> load_font(const FontDesc& desc, float size);
  std::variant<Metrics, std::string> metrics(FontKey key, float size);
  std::variant<RasterizedGlyph, RasterError> get_glyph(char32_t c, FontKey key, float size);

 private:
  Rasterizer() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace marrowick::renderer
