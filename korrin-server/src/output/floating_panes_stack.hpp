// The geometries of the visible floating panes, lowest first, and the cuts
// that keep content of lower panes from overwriting the panes above them.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pane_size.hpp"
#include "panes/output_types.hpp"
#include "result.hpp"

namespace korrin::output {

struct FloatingPanesStack {
  std::vector<PaneGeom> layers;

  // What remains of the chunks once the layers from `z_index` on (all when
  // absent) have covered them. Survivors come out in reverse order.
  Result<std::vector<panes::CharacterChunk>> visible_character_chunks(std::vector<panes::CharacterChunk> chunks,
                                                                      std::optional<size_t> z_index) const;
  // The same for image regions, in pixels of cells `cell_height` by
  // `cell_width` (each taken as at least one pixel).
  std::vector<panes::SixelImageChunk> visible_sixel_image_chunks(std::vector<panes::SixelImageChunk> chunks,
                                                                 std::optional<size_t> z_index, size_t cell_height,
                                                                 size_t cell_width) const;
  std::string debug() const;
};

// Takes `width` cells off the front of the chunk; a wide character across the
// boundary becomes blanks on both sides.
std::vector<panes::TerminalCharacter> drain_by_width(panes::CharacterChunk& chunk, size_t width);

// The characters left of `start` and right of `end` (cells from the chunk's
// first cell), blanks standing in for wide characters cut through.
Result<std::pair<std::vector<panes::TerminalCharacter>, std::vector<panes::TerminalCharacter>>> cut_middle_out(
    const panes::CharacterChunk& chunk, size_t start, size_t end);

}  // namespace korrin::output
