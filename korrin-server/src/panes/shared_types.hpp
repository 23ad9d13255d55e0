// Domain values of the multiplexer that the grid reads and builds: the
// shared data model of korrin-utils, plus the few helpers the grid needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/permissions.hpp"
#include "data/style.hpp"
#include "panes/terminal_character.hpp"
#include "input/mouse.hpp"
#include "position.hpp"
#include "shared.hpp"

namespace korrin::panes {

// Positions that the grid makes keep a 32-bit line and a 16-bit column.
inline Position narrow_position(Line line, size_t column) {
  return Position{static_cast<int32_t>(line), static_cast<uint16_t>(column)};
}

inline AnsiCode to_ansi(const PaletteColor& c) {
  return c.kind == PaletteColor::Kind::Rgb ? AnsiCode::rgb(c.r, c.g, c.b) : AnsiCode::indexed(c.index);
}

using MouseEventType = korrin::MouseEventType;
using MouseEvent = korrin::MouseEvent;

}  // namespace korrin::panes
