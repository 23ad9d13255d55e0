#include "display/damage.hpp"

#include <algorithm>
#include <limits>

namespace marrowick::display {

namespace {
std::vector<LineDamage> undamaged(std::size_t lines) {
  std::vector<LineDamage> v(lines);
  for (std::size_t i = 0; i < lines; ++i) v[i] = {i, std::numeric_limits<std::size_t>::max(), 0};
  return v;
}
}  // namespace

void DamageTracker::resize(std::size_t lines, std::size_t columns) {
  columns_ = columns;
  current_ = undamaged(lines);
  next_ = undamaged(lines);
  full_ = true;
  next_full_ = false;
}

void DamageTracker::damage_line(std::size_t line, std::size_t left, std::size_t right, bool next_frame) {
  auto& frame = next_frame ? next_ : current_;
  if (line >= frame.size()) return;
  right = std::min(right, columns_ ? columns_ - 1 : 0);
  frame[line].left = std::min(frame[line].left, left);
  frame[line].right = std::max(frame[line].right, right);
}

std::vector<DamageRect> DamageTracker::rects(const SizeInfo& s) const {
  if (full_) return {DamageRect{0, 0, static_cast<int>(s.width), static_cast<int>(s.height)}};
  std::vector<DamageRect> out;
  const int cw = static_cast<int>(s.cell_width), ch = static_cast<int>(s.cell_height);
  const int px = static_cast<int>(s.padding_x), py = static_cast<int>(s.padding_y);
  for (const auto& d : current_) {
    if (d.left > d.right) continue;
    // Widened by a cell on every side so glyphs that overhang are repainted.
    int x = px + static_cast<int>(d.left) * cw - cw;
    int y_top = py + static_cast<int>(d.line) * ch - ch;
    int width = static_cast<int>(d.right - d.left + 1) * cw + 2 * cw;
    int height = 3 * ch;
    x = std::max(x, 0);
    y_top = std::max(y_top, 0);
    DamageRect r{x, static_cast<int>(s.height) - y_top - height, width, height};
    if (!out.empty()) {
      auto& last = out.back();
      // Overlapping rectangles of neighbouring lines merge into one.
      const int last_bottom = last.y, last_top = last.y + last.height;
      if (r.y + r.height >= last_bottom && r.y <= last_top) {
        const int left = std::min(last.x, r.x);
        const int right = std::max(last.x + last.width, r.x + r.width);
        const int bottom = std::min(last.y, r.y);
        const int top = std::max(last_top, r.y + r.height);
        last = {left, bottom, right - left, top - bottom};
        continue;
      }
    }
    out.push_back(r);
  }
  return out;
}

void DamageTracker::swap() {
  current_.swap(next_);
  full_ = next_full_;
  next_full_ = false;
  next_ = undamaged(current_.size());
}

}  // namespace marrowick::display
