#include "marrowick_terminal/index.hpp"

#include <algorithm>

namespace marrowick_terminal {

Point clamp_wide(std::int64_t line, Column column, const Dimensions& d, ClampBoundary boundary) {
  column = std::min(column, d.last_column());
  const std::int64_t top = d.top_line();
  const std::int64_t bottom = d.bottom_line();
  switch (boundary) {
    case ClampBoundary::History:
      if (line < top) return {d.top_line(), 0};
      if (line > bottom) return {d.bottom_line(), d.last_column()};
      return {static_cast<Line>(line), column};
    case ClampBoundary::Screen:
      if (line < 0) return {0, 0};
      if (line > bottom) return {d.bottom_line(), d.last_column()};
      return {static_cast<Line>(line), column};
    case ClampBoundary::Wrap: {
      const std::int64_t screen = static_cast<std::int64_t>(d.screen_lines);
      const std::int64_t total = static_cast<std::int64_t>(d.total_lines);
      if (line >= screen) return {static_cast<Line>(top + (line - screen) % total), column};
      // Only lines above the top wrap; lines inside the grid stay put.
      if (line < top) return {static_cast<Line>(bottom + (line - screen + 1) % total), column};
      return {static_cast<Line>(line), column};
    }
  }
  return {static_cast<Line>(line), column};
}

Point clamp_point(Point p, const Dimensions& d, ClampBoundary boundary) {
  return clamp_wide(p.line, p.column, d, boundary);
}

Point point_add(Point p, const Dimensions& d, ClampBoundary boundary, std::size_t n) {
  const std::size_t cols = d.columns;
  const std::int64_t line = p.line + static_cast<std::int64_t>((p.column + n) / cols);
  const Column column = (p.column + n) % cols;
  return clamp_wide(line, column, d, boundary);
}

Point point_sub(Point p, const Dimensions& d, ClampBoundary boundary, std::size_t n) {
  const std::size_t cols = d.columns;
  const std::int64_t back = static_cast<std::int64_t>(n + cols - 1 - p.column);
  const std::int64_t line = p.line - std::max<std::int64_t>(0, back) / static_cast<std::int64_t>(cols);
  const Column column = (cols + p.column - (n % cols)) % cols;
  return clamp_wide(line, column, d, boundary);
}

}  // namespace marrowick_terminal
