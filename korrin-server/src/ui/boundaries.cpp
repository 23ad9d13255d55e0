#include "ui/boundaries.hpp"

#include <array>

#include "panes/shared_types.hpp"

namespace korrin::ui {

namespace {

enum Arm : uint8_t { UP = 1, DOWN = 2, LEFT = 4, RIGHT = 8 };

struct Glyph {
  char32_t c;
  uint8_t arms;
};

constexpr std::array<Glyph, 11> GLYPHS{{
    {U'─', LEFT | RIGHT},
    {U'│', UP | DOWN},
    {U'┌', RIGHT | DOWN},
    {U'┐', LEFT | DOWN},
    {U'└', UP | RIGHT},
    {U'┘', UP | LEFT},
    {U'├', UP | DOWN | RIGHT},
    {U'┤', UP | DOWN | LEFT},
    {U'┬', LEFT | RIGHT | DOWN},
    {U'┴', LEFT | RIGHT | UP},
    {U'┼', UP | DOWN | LEFT | RIGHT},
}};

uint8_t arms_of(char32_t c) {
  for (const auto& g : GLYPHS)
    if (g.c == c) return g.arms;
  return 0;
}

char32_t glyph_of(uint8_t arms) {
  for (const auto& g : GLYPHS)
    if (g.arms == arms) return g.c;
  return U'┼';
}

// Which of two meeting glyphs decides the colour on equal precedence.
size_t rule_rank(char32_t c) {
  constexpr std::array<char32_t, 10> ORDER{U'┐', U'─', U'│', U'┌', U'┘', U'└', U'┤', U'├', U'┬', U'┴'};
  for (size_t i = 0; i < ORDER.size(); ++i)
    if (ORDER[i] == c) return i;
  return ORDER.size();
}

}  // namespace

BoundarySymbol combine_symbols(const BoundarySymbol& in_map, const BoundarySymbol& added) {
  const BoundarySymbol* a = &in_map;
  const BoundarySymbol* b = &added;
  const bool keep_order = in_map.glyph == U'┼' || added.glyph == U'┼' || in_map.glyph == added.glyph;
  if (!keep_order && rule_rank(added.glyph) < rule_rank(in_map.glyph)) std::swap(a, b);
  BoundarySymbol merged;
  merged.glyph = glyph_of(arms_of(in_map.glyph) | arms_of(added.glyph));
  merged.color = a->color;
  if (!a->color || (b->color && b->color->second > a->color->second)) merged.color = b->color;
  return merged;
}

void Boundaries::add(size_t x, size_t y, char32_t glyph, const FrameColor& color) {
  BoundarySymbol symbol{glyph, color};
  auto [it, inserted] = symbols_.try_emplace(Coordinates{x, y}, symbol);
  if (!inserted) it->second = combine_symbols(it->second, symbol);
}

void Boundaries::add_pane_outline(const OutlinedPane& pane, const FrameColor& color, bool stacked_under,
                                  bool first_in_stack, bool last_in_stack) {
  const size_t x = pane.geom.x, y = pane.geom.y;
  const size_t rows = pane.geom.rows.inner, cols = pane.geom.cols.inner;
  const Viewport& v = viewport_;
  if (x < v.x || x + cols > v.x + v.cols || y < v.y || y + rows > v.y + v.rows) return;
  if (rows == 0 || cols == 0) return;
  const bool stacked = pane.in_stack();
  const size_t bottom_offset = pane.content_offset_bottom;

  size_t r0 = v.y;
  if (y != v.y) {
    const size_t d = stacked_under ? bottom_offset : (stacked ? 0 : 1);
    r0 = d > y ? 0 : y - d;
  }
  const size_t last_row = y + rows - 1;
  auto bottom_end = [&](size_t r) { return r == last_row && bottom_offset > 0 && r + 1 != v.y + v.rows; };

  if (x > v.x) {
    for (size_t r = r0; r <= last_row; ++r) {
      char32_t g = bottom_end(r) ? U'└' : U'│';
      if (r == r0 && r0 != v.y) g = stacked ? U'├' : U'┌';
      if (r == r0 && r0 == v.y && stacked) g = U'┌';
      add(x - 1, r, g, color);
    }
  }
  const size_t c0 = x > 0 ? x - 1 : 0;
  const size_t last_col = x + cols - 1;
  auto right_end = [&](size_t k) { return k == last_col && x + cols != v.cols; };
  if (y > v.y && (!stacked || first_in_stack)) {
    for (size_t k = c0; k <= last_col; ++k) {
      char32_t g = right_end(k) ? U'┐' : U'─';
      if (k == c0 && c0 != v.x) g = U'┌';
      add(k, y - 1, g, color);
    }
  }
  if (x + cols < v.cols) {
    for (size_t r = r0; r <= last_row; ++r) {
      char32_t g = bottom_end(r) ? U'┘' : U'│';
      if (r == r0 && stacked) g = U'┤';
      else if (r == r0 && r0 != v.y) g = U'┐';
      add(last_col, r, g, color);
    }
  }
  if (y + rows < v.y + v.rows && (!stacked || last_in_stack)) {
    for (size_t k = c0; k <= last_col; ++k) {
      char32_t g = right_end(k) ? U'┘' : U'─';
      if (k == c0 && c0 != v.x) g = U'└';
      add(k, last_row, g, color);
    }
  }
}

std::vector<panes::CharacterChunk> Boundaries::render_changes(const std::optional<Boundaries>& previous) const {
  std::vector<panes::CharacterChunk> chunks;
  for (const auto& [at, symbol] : symbols_) {
    if (previous) {
      auto it = previous->symbols_.find(at);
      if (it != previous->symbols_.end() && it->second == symbol) continue;
    }
    panes::CharacterStyles styles = panes::CharacterStyles::reset_styles();
    styles.fg = symbol.color ? panes::to_ansi(symbol.color->first) : panes::AnsiCode{};
    panes::CharacterChunk chunk;
    chunk.x = at.x;
    chunk.y = at.y;
    chunk.characters.push_back(panes::TerminalCharacter{symbol.glyph, 1, panes::RcCharacterStyles(styles)});
    chunks.push_back(std::move(chunk));
  }
  return chunks;
}

}  // namespace korrin::ui
