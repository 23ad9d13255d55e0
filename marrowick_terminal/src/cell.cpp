#include "marrowick_terminal/cell.hpp"

#include <array>
#include <atomic>
#include <string_view>

#include <fmt/format.h>

namespace marrowick_terminal {
namespace {

std::atomic<std::uint32_t> next_hyperlink_id{0};

struct FlagName {
  std::string_view name;
  Flags bits;
};
constexpr std::array<FlagName, 19> FLAG_NAMES = {{
    {"INVERSE", flags::INVERSE},
    {"BOLD", flags::BOLD},
    {"ITALIC", flags::ITALIC},
    {"BOLD_ITALIC", flags::BOLD_ITALIC},
    {"UNDERLINE", flags::UNDERLINE},
    {"WRAPLINE", flags::WRAPLINE},
    {"WIDE_CHAR", flags::WIDE_CHAR},
    {"WIDE_CHAR_SPACER", flags::WIDE_CHAR_SPACER},
    {"DIM", flags::DIM},
    {"DIM_BOLD", flags::DIM_BOLD},
    {"HIDDEN", flags::HIDDEN},
    {"STRIKEOUT", flags::STRIKEOUT},
    {"LEADING_WIDE_CHAR_SPACER", flags::LEADING_WIDE_CHAR_SPACER},
    {"DOUBLE_UNDERLINE", flags::DOUBLE_UNDERLINE},
    {"UNDERCURL", flags::UNDERCURL},
    {"DOTTED_UNDERLINE", flags::DOTTED_UNDERLINE},
    {"DASHED_UNDERLINE", flags::DASHED_UNDERLINE},
    {"GRAPHICS", flags::GRAPHICS},
    {"ALL_UNDERLINES", flags::ALL_UNDERLINES},
}};

}  // namespace

std::string flags_text(Flags f) {
  std::string out;
  Flags covered = 0;
  for (const auto& [name, bits] : FLAG_NAMES) {
    if ((f & bits) == bits && (bits & ~covered) != 0) {
      if (!out.empty()) out += " | ";
      out += name;
      covered |= bits;
    }
  }
  const Flags rest = f & ~covered;
  if (rest) {
    if (!out.empty()) out += " | ";
    out += fmt::format("0x{:x}", rest);
  }
  return out;
}

Hyperlink Hyperlink::from(const std::optional<std::string>& id, const std::string& uri) {
  if (id) return Hyperlink(*id, uri);
  const std::uint32_t n = next_hyperlink_id.fetch_add(1, std::memory_order_relaxed);
  return Hyperlink(std::to_string(n) + "_marrowick", uri);
}

bool Cell::is_empty() const {
  constexpr Flags MASK = 0xFE59;
  return (c == U' ' || c == U'\t') && bg == vte_graphics::ansi::BACKGROUND && fg == vte_graphics::ansi::FOREGROUND &&
         (flags & MASK) == 0 && (!extra || extra->zerowidth.empty());
}

void Cell::reset(const Cell& templ) {
  c = U' ';
  fg = vte_graphics::ansi::FOREGROUND;
  bg = templ.bg;
  flags = 0;
  extra.reset();
}

CellExtra& Cell::extra_mut() {
  if (!extra) {
    extra = std::make_shared<CellExtra>();
  } else if (extra.use_count() > 1) {
    extra = std::make_shared<CellExtra>(*extra);
  }
  return *extra;
}

void Cell::push_zerowidth(char32_t ch) { extra_mut().zerowidth.push_back(ch); }

void Cell::clear_wide() {
  flags &= static_cast<Flags>(~flags::WIDE_CHAR);
  if (extra && !extra->zerowidth.empty()) extra_mut().zerowidth.clear();
  c = U' ';
}

void Cell::set_underline_color(std::optional<Color> color) {
  if (!color && (!extra || (extra->zerowidth.empty() && !extra->hyperlink))) {
    extra.reset();
    return;
  }
  extra_mut().underline_color = color;
}

void Cell::set_hyperlink(std::optional<Hyperlink> link) {
  if (!link && (!extra || (extra->zerowidth.empty() && !extra->underline_color))) {
    extra.reset();
    return;
  }
  extra_mut().hyperlink = std::move(link);
}

void Cell::push_graphic(graphics::GraphicCell piece) {
  auto& list = extra_mut().graphics;
  if (!list) list.emplace();
  if (list->size() >= MAX_GRAPHIC_PIECES) list->erase(list->begin());
  list->push_back(std::move(piece));
  flags |= flags::GRAPHICS;
}

}  // namespace marrowick_terminal
