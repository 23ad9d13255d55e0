// Records that the grid hands to the output code: change tracking, character
// chunks with their highlights and pieces of sixel images.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panes/row.hpp"
#include "panes/selection.hpp"

namespace korrin::panes {

using PaletteChanges = std::array<std::optional<AnsiCode>, 256>;

// Changed viewport lines as a flag per line; lines past the tracked range
// are kept in an overflow list so none is lost.
class OutputBuffer {
 public:
  void update_line(size_t line) {
    if (all_) return;
    if (line >= marks_.size()) marks_.resize(std::max(line + 1, marks_.size() * 2), 0);
    if (!marks_[line]) {
      marks_[line] = 1;
      order_.push_back(line);
    }
  }
  void update_lines(Line start, Line end) {
    if (all_ || end < start) return;
    for (Line l = std::max<Line>(start, 0); l <= end; ++l) update_line(static_cast<size_t>(l));
  }
  void update_all_lines() {
    clear_set();
    all_ = true;
  }
  bool should_update_all_lines() const { return all_; }
  bool is_marked(size_t line) const { return line < marks_.size() && marks_[line]; }
  // Members in the order in which they were added.
  const std::vector<size_t>& changed_lines() const { return order_; }
  void clear() {
    clear_set();
    all_ = false;
  }
  bool has_changes() const { return all_ || !order_.empty(); }

 private:
  void clear_set() {
    for (size_t l : order_) marks_[l] = 0;
    order_.clear();
  }
  std::vector<uint8_t> marks_;
  std::vector<size_t> order_;
  bool all_ = true;
};

struct HighlightSelection {
  Selection selection;
  std::optional<AnsiCode> background;
  std::optional<AnsiCode> foreground;
  bool bold = false, italic = false, underline = false;
  HighlightLayer layer = HighlightLayer::Hint;
  friend bool operator==(const HighlightSelection&, const HighlightSelection&) = default;
};

struct CharacterChunk {
  std::vector<TerminalCharacter> characters;
  size_t x = 0;
  size_t y = 0;
  std::vector<HighlightSelection> highlights;
  std::optional<PaletteChanges> palette_changes;
  std::optional<AnsiCode> default_foreground;
  std::optional<AnsiCode> default_background;
};

struct SixelImageChunk {
  size_t column = 0;
  size_t line = 0;
  size_t image_x = 0;
  Line image_y = 0;
  size_t image_width = 0;
  size_t image_height = 0;
  uint32_t image_id = 0;
  friend bool operator==(const SixelImageChunk&, const SixelImageChunk&) = default;
};

// What one render of a grid produced: changed lines as chunks, text to write
// after them, and the image pieces in view.
struct RenderResult {
  std::vector<CharacterChunk> chunks;
  std::string extra;
  std::vector<SixelImageChunk> images;
};

// A copy of viewport row `index` fitted to `width` columns.
std::vector<TerminalCharacter> extract_line_from_viewport(size_t index, const std::deque<Row>& viewport,
                                                          size_t width);

}  // namespace korrin::panes
