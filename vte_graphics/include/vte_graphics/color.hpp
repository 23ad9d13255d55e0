#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vte_graphics::ansi {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
  double contrast(const Rgb& other) const;
  Rgb operator*(float factor) const;
  std::string debug() const;
};

enum class NamedColor : std::uint16_t {
  Black = 0, Red, Green, Yellow, Blue, Magenta, Cyan, White,
  BrightBlack, BrightRed, BrightGreen, BrightYellow, BrightBlue, BrightMagenta, BrightCyan, BrightWhite,
  Foreground = 256, Background, Cursor,
  DimBlack, DimRed, DimGreen, DimYellow, DimBlue, DimMagenta, DimCyan, DimWhite,
  BrightForeground, DimForeground,
};
std::string_view named_color_name(NamedColor c);

// A colour reference: a named slot, a direct RGB value or a palette index.
struct Color {
  enum class Kind : std::uint8_t { Named, Spec, Indexed };
  Kind kind = Kind::Named;
  std::uint8_t index = 0;
  Rgb rgb{};
  NamedColor named = NamedColor::Foreground;

  static constexpr Color make_named(NamedColor n) { Color c; c.kind = Kind::Named; c.named = n; return c; }
  static constexpr Color make_spec(Rgb v) { Color c; c.kind = Kind::Spec; c.rgb = v; c.named = NamedColor::Black; return c; }
  static constexpr Color make_indexed(std::uint8_t i) { Color c; c.kind = Kind::Indexed; c.index = i; c.named = NamedColor::Black; return c; }

  bool operator==(const Color& o) const {
    if (kind != o.kind) return false;
    switch (kind) {
      case Kind::Named: return named == o.named;
      case Kind::Spec: return rgb == o.rgb;
      case Kind::Indexed: return index == o.index;
    }
    return false;
  }
  std::string to_json() const;
  std::string debug() const;
};

constexpr Color FOREGROUND = Color::make_named(NamedColor::Foreground);
constexpr Color BACKGROUND = Color::make_named(NamedColor::Background);

// X11 colour text: "#rgb" forms and "rgb:r/g/b".
std::optional<Rgb> xparse_color(std::span<const std::uint8_t> colour_text);
inline std::optional<Rgb> xparse_color(std::string_view colour_text) {
  return xparse_color(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(colour_text.data()), colour_text.size()));
}

}  // namespace vte_graphics::ansi
