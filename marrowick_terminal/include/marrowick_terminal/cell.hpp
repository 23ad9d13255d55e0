#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "marrowick_terminal/graphic_records.hpp"
#include "vte_graphics/color.hpp"

namespace marrowick_terminal {

using vte_graphics::ansi::Color;
using vte_graphics::ansi::NamedColor;
using vte_graphics::ansi::Rgb;

using Flags = std::uint16_t;
namespace flags {
constexpr Flags INVERSE = 0x0001;
constexpr Flags BOLD = 0x0002;
constexpr Flags ITALIC = 0x0004;
constexpr Flags BOLD_ITALIC = 0x0006;
constexpr Flags UNDERLINE = 0x0008;
constexpr Flags WRAPLINE = 0x0010;
constexpr Flags WIDE_CHAR = 0x0020;
constexpr Flags WIDE_CHAR_SPACER = 0x0040;
constexpr Flags DIM = 0x0080;
constexpr Flags DIM_BOLD = 0x0082;
constexpr Flags HIDDEN = 0x0100;
constexpr Flags STRIKEOUT = 0x0200;
constexpr Flags LEADING_WIDE_CHAR_SPACER = 0x0400;
constexpr Flags DOUBLE_UNDERLINE = 0x0800;
constexpr Flags UNDERCURL = 0x1000;
constexpr Flags DOTTED_UNDERLINE = 0x2000;
constexpr Flags DASHED_UNDERLINE = 0x4000;
constexpr Flags GRAPHICS = 0x8000;
constexpr Flags ALL_UNDERLINES = 0x7808;
}  // namespace flags
std::string flags_text(Flags f);

struct HyperlinkInner {
  std::string id;
  std::string uri;
};

class Hyperlink {
 public:
  Hyperlink(std::string id, std::string uri)
      : inner_(std::make_shared<HyperlinkInner>(HyperlinkInner{std::move(id), std::move(uri)})) {}
  // Takes the parser's link; an absent id gets a generated unique one.
  static Hyperlink from(const std::optional<std::string>& id, const std::string& uri);
  const std::string& id() const { return inner_->id; }
  const std::string& uri() const { return inner_->uri; }
  bool operator==(const Hyperlink& o) const { return id() == o.id() && uri() == o.uri(); }

 private:
  std::shared_ptr<HyperlinkInner> inner_;
};

constexpr std::size_t MAX_GRAPHIC_PIECES = 20;

struct CellExtra {
  std::vector<char32_t> zerowidth;
  std::optional<Color> underline_color;
  std::optional<Hyperlink> hyperlink;
  std::optional<std::vector<graphics::GraphicCell>> graphics;
};

struct Cell {
  char32_t c = U' ';
  Color fg = vte_graphics::ansi::FOREGROUND;
  Color bg = vte_graphics::ansi::BACKGROUND;
  Flags flags = 0;
  std::shared_ptr<CellExtra> extra;

  bool is_empty() const;
  void reset(const Cell& templ);
  void push_zerowidth(char32_t ch);
  void clear_wide();
  void set_underline_color(std::optional<Color> color);
  void set_hyperlink(std::optional<Hyperlink> link);
  // Adds an image piece, dropping the oldest past the cap; sets GRAPHICS.
  void push_graphic(graphics::GraphicCell piece);
  const std::vector<char32_t>* zerowidth() const { return extra ? &extra->zerowidth : nullptr; }
  std::optional<Color> underline_color() const { return extra ? extra->underline_color : std::nullopt; }
  std::optional<Hyperlink> hyperlink() const { return extra ? extra->hyperlink : std::nullopt; }

 private:
  CellExtra& extra_mut();
};

}  // namespace marrowick_terminal
