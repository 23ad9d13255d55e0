// Single-line borders between tiled panes when pane frames are off: one
// glyph per border cell, merged where borders meet, sent only where a cell
// changed for the client since its last render.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/style.hpp"
#include "pane_size.hpp"
#include "panes/output_types.hpp"

namespace korrin::ui {

// A loom or border colour with its precedence: 0 unselected, 1 hovered,
// 2 grouped, 3 focused, 4 override.
using FrameColor = std::optional<std::pair<PaletteColor, size_t>>;

struct Coordinates {
  size_t x = 0;
  size_t y = 0;
  friend bool operator==(const Coordinates&, const Coordinates&) = default;
};

struct CoordinatesHash {
  size_t operator()(const Coordinates& c) const noexcept { return (c.x * 0x9E3779B97F4A7C15ull) ^ c.y; }
};

struct BoundarySymbol {
  char32_t glyph = U'─';
  FrameColor color;
  friend bool operator==(const BoundarySymbol&, const BoundarySymbol&) = default;
};

BoundarySymbol combine_symbols(const BoundarySymbol& in_map, const BoundarySymbol& added);

// What the outline of a pane needs to know of it.
struct OutlinedPane {
  PaneGeom geom;
  size_t content_offset_bottom = 0;
  bool in_stack() const { return geom.stacked.has_value(); }
};

class Boundaries {
 public:
  explicit Boundaries(Viewport viewport) : viewport_(viewport) {}

  void add_pane_outline(const OutlinedPane& pane, const FrameColor& color, bool stacked_under, bool first_in_stack,
                        bool last_in_stack);
  // Chunks for the cells that differ from `previous`.
  std::vector<panes::CharacterChunk> render_changes(const std::optional<Boundaries>& previous) const;

  const std::unordered_map<Coordinates, BoundarySymbol, CoordinatesHash>& symbols() const { return symbols_; }
  const Viewport& viewport() const { return viewport_; }

 private:
  void add(size_t x, size_t y, char32_t glyph, const FrameColor& color);
  Viewport viewport_;
  std::unordered_map<Coordinates, BoundarySymbol, CoordinatesHash> symbols_;
};

}  // namespace korrin::ui
