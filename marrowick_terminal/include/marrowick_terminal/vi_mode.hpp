#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "marrowick_terminal/term.hpp"

namespace marrowick_terminal::vi_mode {

enum class ViMotion : std::uint8_t {
  Up, Down, Left, Right, First, Last, FirstOccupied, High, Middle, Low, SemanticLeft, SemanticRight,
  SemanticLeftEnd, SemanticRightEnd, WordLeft, WordRight, WordLeftEnd, WordRightEnd, Bracket, ParagraphUp,
  ParagraphDown,
};

// Parses a configuration name (already lower-cased by the binding reader).
std::optional<ViMotion> motion_from_name(std::string_view name);
std::string_view motion_debug_name(ViMotion m);

// Moves the vi cursor; the view then follows the new point.
ViModeCursor motion(Term& term, ViModeCursor cursor, ViMotion m);
// Moves the cursor by `lines` (positive: up) to the first occupied cell.
ViModeCursor scroll(const Term& term, ViModeCursor cursor, std::int32_t lines);

Point word(const Term& term, Point p, Direction direction, Direction side);
Point semantic(const Term& term, Point p, Direction direction, Direction side);
bool is_wrap(const Term& term, Point p);

}  // namespace marrowick_terminal::vi_mode
