#pragma once

#include <cstddef>
#include <vector>

#include "display/size_info.hpp"

namespace marrowick::display {

struct DamageRect {
  int x, y, width, height;  // y grows upwards from the bottom edge
  bool operator==(const DamageRect&) const = default;
};

struct LineDamage {
  std::size_t line;
  std::size_t left;
  std::size_t right;  // inclusive; left > right means undamaged
};

// Which lines changed in this frame and the next, as window rectangles.
class DamageTracker {
 public:
  DamageTracker(std::size_t lines, std::size_t columns) { resize(lines, columns); }
  void resize(std::size_t lines, std::size_t columns);
  void damage_line(std::size_t line, std::size_t left, std::size_t right, bool next_frame = false);
  void mark_fully_damaged() { full_ = true; }
  bool is_full() const { return full_; }
  // The current frame's rectangles: whole window when full, else merged line rectangles.
  std::vector<DamageRect> rects(const SizeInfo& size) const;
  // After presenting: the next frame becomes current.
  void swap();

 private:
  std::size_t columns_ = 0;
  std::vector<LineDamage> current_;
  std::vector<LineDamage> next_;
  bool full_ = true;
  bool next_full_ = false;
};

}  // namespace marrowick::display
