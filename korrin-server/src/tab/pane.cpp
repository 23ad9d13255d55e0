#include "tab/pane.hpp"

#include <algorithm>

namespace korrin::panes {

namespace {
std::size_t saturating_sub(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

// Whether [a, a+alen) and [b, b+blen) touch in the way pane edges count it.
bool spans_overlap(std::size_t a, std::size_t alen, std::size_t b, std::size_t blen) {
  std::size_t a_end = a + alen, b_end = b + blen;
  bool top_inside = a >= b && a < b_end;
  bool bottom_inside = a_end > b && a_end <= b_end;
  bool encloses = (a <= b && a_end >= b_end) || (b <= a && b_end >= a_end);
  return top_inside || bottom_inside || encloses;
}

std::size_t overlap_len(std::size_t a, std::size_t alen, std::size_t b, std::size_t blen) {
  return saturating_sub(std::min(a + alen, b + blen), std::max(a, b));
}
}  // namespace

std::size_t Pane::get_content_columns() const {
  auto o = get_content_offset();
  return saturating_sub(cols(), o.left + o.right);
}

std::size_t Pane::get_content_rows() const {
  auto o = get_content_offset();
  return saturating_sub(rows(), o.top + o.bottom);
}

bool Pane::contains(const Position& p) const {
  if (p.line < 0) return false;
  auto line = static_cast<std::size_t>(p.line);
  return line >= y() && line < y() + rows() && p.column >= x() && p.column < x() + cols();
}

std::size_t Pane::right_boundary_x_content_coords() const {
  auto o = get_content_offset();
  if (cols() < o.left + o.right) return x() + o.left;
  return x() + (cols() - o.right);
}

std::size_t Pane::bottom_boundary_y_content_coords() const {
  auto o = get_content_offset();
  if (rows() < o.top + o.bottom) return y() + o.top;
  return y() + (rows() - o.bottom);
}

bool Pane::horizontally_overlaps_with(const Pane& other) const {
  return spans_overlap(y(), rows(), other.y(), other.rows());
}
std::size_t Pane::get_horizontal_overlap_with(const Pane& other) const {
  return overlap_len(y(), rows(), other.y(), other.rows());
}
bool Pane::vertically_overlaps_with(const Pane& other) const {
  return spans_overlap(x(), cols(), other.x(), other.cols());
}
std::size_t Pane::get_vertical_overlap_with(const Pane& other) const {
  return overlap_len(x(), cols(), other.x(), other.cols());
}

Position Pane::relative_position(const Position& p) const {
  auto o = get_content_offset();
  Line line = p.line - static_cast<Line>(o.top) - static_cast<Line>(y());
  return Position{line, saturating_sub(p.column, x() + o.left)};
}

bool Pane::position_is_on_frame(const Position& p) const {
  if (!contains(p)) return false;
  auto o = get_content_offset();
  auto line = static_cast<std::size_t>(p.line);
  bool left_band = p.column < x() + o.left;
  bool right_band = p.column >= x() + std::max(saturating_sub(cols(), o.right), o.left);
  bool top_band = line < y() + o.top;
  bool bottom_band = line >= y() + o.top + saturating_sub(rows(), o.top + o.bottom);
  return left_band || right_band || top_band || bottom_band;
}

std::optional<PaneCorner> Pane::get_edge_at_position(const Position& p) const {
  if (!contains(p)) return std::nullopt;
  bool right = p.column >= x() + cols() / 2;
  bool bottom = static_cast<std::size_t>(p.line) >= y() + rows() / 2;
  if (bottom) return right ? PaneCorner::BottomRight : PaneCorner::BottomLeft;
  return right ? PaneCorner::TopRight : PaneCorner::TopLeft;
}

}  // namespace korrin::panes
