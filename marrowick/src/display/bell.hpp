#pragma once

#include <chrono>
#include <optional>

#include "marrowick_config/ui_config.hpp"

namespace marrowick::display {

// The visual bell's flash: an intensity from 1 down to 0 along a curve.
class VisualBell {
 public:
  using Clock = std::chrono::steady_clock;
  VisualBell(marrowick_config::BellAnimation animation, std::uint16_t duration_ms)
      : animation_(animation), duration_ms_(duration_ms) {}
  double ring(Clock::time_point now = Clock::now());
  double intensity_at(Clock::time_point instant) const;
  double intensity() const { return intensity_at(Clock::now()); }
  // False while ringing (one more redraw follows the end).
  bool completed(Clock::time_point now = Clock::now());
  void update(marrowick_config::BellAnimation animation, std::uint16_t duration_ms) {
    animation_ = animation;
    duration_ms_ = duration_ms;
  }

 private:
  marrowick_config::BellAnimation animation_;
  std::uint16_t duration_ms_;
  std::optional<Clock::time_point> start_;
};

}  // namespace marrowick::display
