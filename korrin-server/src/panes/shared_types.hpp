// Domain values of the multiplexer that the grid reads and builds. They
// stand in for the shared data model until it lands in korrin-utils, and are
// kept in this namespace so that the two never collide.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "panes/terminal_character.hpp"

namespace korrin::panes {

struct Position {
  int64_t line = 0;
  size_t column = 0;
  Position() = default;
  Position(int64_t l, size_t c) : line(l), column(c) {}
  // Positions that the grid makes keep a 32-bit line and a 16-bit column.
  static Position narrow(int64_t l, size_t c) {
    return Position(static_cast<int32_t>(l), static_cast<uint16_t>(c));
  }
  friend auto operator<=>(const Position&, const Position&) = default;
  friend bool operator==(const Position&, const Position&) = default;
};

// A theme colour: RGB or a palette index.
struct PaletteColor {
  bool is_rgb = false;
  uint8_t r = 0, g = 0, b = 0;
  uint8_t index = 0;
  static PaletteColor rgb(uint8_t r, uint8_t g, uint8_t b) { return {true, r, g, b, 0}; }
  static PaletteColor eight_bit(uint8_t i) { return {false, 0, 0, 0, i}; }
  AnsiCode to_ansi() const { return is_rgb ? AnsiCode::rgb(r, g, b) : AnsiCode::indexed(index); }
};

struct StyleDeclaration {
  PaletteColor base, background, emphasis_0, emphasis_1, emphasis_2, emphasis_3;
};

struct Styling {
  StyleDeclaration text_unselected, text_selected, ribbon_unselected, ribbon_selected,
      table_title, table_cell_unselected, table_cell_selected, list_unselected, list_selected;
  std::optional<StyleDeclaration> frame_unselected, frame_selected, frame_highlight;
  StyleDeclaration exit_code_success, exit_code_error;
  std::vector<PaletteColor> multiplayer_user_colors;
};

struct Style {
  Styling colors;
  bool rounded_corners = false;
  bool hide_session_name = false;
  bool theme_owns_pane_defaults = false;
};

struct SelectedText {
  Position start, end;
};

struct PaneContents {
  std::vector<std::string> lines_above_viewport;
  std::vector<std::string> lines_below_viewport;
  std::vector<std::string> viewport;
  std::optional<SelectedText> selected_text;
};

enum class HighlightLayer : uint8_t { Hint = 0, Tool = 1, ActionFeedback = 2 };

enum class MouseEventType : uint8_t { Press, Release, Motion };

struct MouseEvent {
  MouseEventType event_type = MouseEventType::Press;
  bool left = false, right = false, middle = false, wheel_up = false, wheel_down = false;
  bool shift = false, alt = false, ctrl = false;
  Position position;
};

// The program's version as one number: 1.2.3 gives 10203.
uint32_t version_number();
uint32_t version_number_of(std::string_view version);

}  // namespace korrin::panes
