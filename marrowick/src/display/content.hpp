#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "display/color.hpp"
#include "display/size_info.hpp"
#include "marrowick_config/ui_config.hpp"
#include "marrowick_terminal/search.hpp"
#include "marrowick_terminal/term.hpp"

namespace marrowick::display {

using marrowick_terminal::Flags;
using CursorShape = vte_graphics::ansi::CursorShape;

struct RenderableGraphicCell {
  std::uint64_t id = 0;
  std::uint16_t offset_x = 0;
  std::uint16_t offset_y = 0;
};

struct RenderableCellExtra {
  std::vector<char32_t> zerowidth;
  std::optional<marrowick_terminal::Hyperlink> hyperlink;
  std::vector<RenderableGraphicCell> graphics;
};

// One visible cell with its colours fully resolved.
struct RenderableCell {
  std::size_t line = 0;  // viewport line
  std::size_t column = 0;
  char32_t character = U' ';
  Flags flags = 0;
  Rgb fg{};
  Rgb bg{};
  Rgb underline{};
  float bg_alpha = 0;
  std::shared_ptr<const RenderableCellExtra> extra;
};

struct RenderableCursor {
  std::size_t line = 0;
  std::size_t column = 0;
  CursorShape shape = CursorShape::Hidden;
  Rgb cursor_color{};
  Rgb text_color{};
  std::uint32_t width = 1;
};

// A plain rectangle in window pixels, y growing downwards.
struct RenderRect {
  float x = 0, y = 0, width = 0, height = 0;
  Rgb color{};
  float alpha = 1;
  bool operator==(const RenderRect&) const = default;
};

std::vector<RenderRect> cursor_rects(const RenderableCursor& cursor, const SizeInfo& size, float thickness);

// What a frame draws, taken while the terminal is locked.
struct Snapshot {
  std::vector<RenderableCell> cells;  // non-empty cells and the cursor cell
  RenderableCursor cursor;
  Rgb foreground{};
  Rgb background{};
  std::size_t display_offset = 0;
};

struct SnapshotInputs {
  bool cursor_blink_hidden = false;
  bool search_typing = false;
  bool preedit_showing = false;
  // Hint matches with what is left of their labels, while hints are chosen.
  const std::vector<marrowick_terminal::SearchMatch>* hint_matches = nullptr;
  const std::vector<std::u32string>* hint_labels = nullptr;
};

Snapshot take_snapshot(const marrowick_terminal::Term& term, const marrowick_config::UiConfig& config,
                       const ColorList& colors, SnapshotInputs inputs = {});

// The colour of a cell's foreground after bold, dim and bright rules.
Rgb compute_fg_rgb(const marrowick_terminal::Term& term, const marrowick_config::UiConfig& config,
                   const ColorList& colors, vte_graphics::ansi::Color color, Flags flags);

}  // namespace marrowick::display
