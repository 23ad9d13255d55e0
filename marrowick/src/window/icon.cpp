#include "window/icon.hpp"

#include <algorithm>
#include <cmath>

namespace marrowick::window {
namespace {

struct Rgba {
  std::uint8_t r, g, b, a;
};

constexpr Rgba TILE{0x1d, 0x1f, 0x21, 0xff};
constexpr Rgba PROMPT{0x8c, 0xc8, 0x5f, 0xff};

// Distance from (x, y) to the segment (ax, ay)-(bx, by).
double segment_distance(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

}  // namespace

std::vector<std::uint8_t> icon_pixels(int size) {
  const int n = std::max(size, 1);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(n) * n * 4, 0);
  const double s = n, radius = s * 0.18, stroke = std::max(1.0, s * 0.07);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      // Rounded tile: outside the corner circles is transparent.
      const double cx = std::clamp(px, radius, s - radius), cy = std::clamp(py, radius, s - radius);
      if (std::hypot(px - cx, py - cy) > radius) continue;
      Rgba c = TILE;
      const bool chevron = segment_distance(px, py, s * 0.22, s * 0.30, s * 0.45, s * 0.50) <= stroke / 2 ||
                           segment_distance(px, py, s * 0.45, s * 0.50, s * 0.22, s * 0.70) <= stroke / 2;
      const bool underscore = segment_distance(px, py, s * 0.52, s * 0.70, s * 0.78, s * 0.70) <= stroke / 2;
      if (chevron || underscore) c = PROMPT;
      std::uint8_t* p = out.data() + (static_cast<std::size_t>(y) * n + x) * 4;
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = c.a;
    }
  }
  return out;
}

}  // namespace marrowick::window
