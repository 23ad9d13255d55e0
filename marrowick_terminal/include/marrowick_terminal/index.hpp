#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>

namespace marrowick_terminal {

using Line = std::int32_t;
using Column = std::size_t;

struct Point {
  Line line = 0;
  Column column = 0;
  auto operator<=>(const Point&) const = default;
  bool operator==(const Point&) const = default;
};

enum class Direction : std::uint8_t { Left = 0, Right = 1 };
enum class CellSide : std::uint8_t { Left = 0, Right = 1 };
enum class ClampBoundary : std::uint8_t { History, Screen, Wrap };

// The sizes point arithmetic needs from a grid.
struct Dimensions {
  std::size_t columns = 0;
  std::size_t screen_lines = 0;
  std::size_t total_lines = 0;
  Line top_line() const { return -static_cast<Line>(total_lines - screen_lines); }
  Line bottom_line() const { return static_cast<Line>(screen_lines) - 1; }
  Column last_column() const { return columns - 1; }
};

Point clamp_point(Point p, const Dimensions& d, ClampBoundary boundary);
// Clamps the line only (for a signed line that may lie outside the grid).
Point clamp_wide(std::int64_t line, Column column, const Dimensions& d, ClampBoundary boundary);
Point point_add(Point p, const Dimensions& d, ClampBoundary boundary, std::size_t n);
Point point_sub(Point p, const Dimensions& d, ClampBoundary boundary, std::size_t n);

}  // namespace marrowick_terminal
