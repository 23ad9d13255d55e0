#include "display/bell.hpp"

#include <algorithm>

namespace marrowick::display {

using marrowick_config::BellAnimation;

namespace {
double cubic_bezier(double p0, double p1, double p2, double p3, double t) {
  const double u = 1 - t;
  return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}
double curve(BellAnimation a, double t) {
  switch (a) {
    case BellAnimation::Ease:
    case BellAnimation::EaseOut: return cubic_bezier(0.25, 0.1, 0.25, 1.0, t);
    case BellAnimation::EaseOutSine: return cubic_bezier(0.39, 0.575, 0.565, 1.0, t);
    case BellAnimation::EaseOutQuad: return cubic_bezier(0.25, 0.46, 0.45, 0.94, t);
    case BellAnimation::EaseOutCubic: return cubic_bezier(0.215, 0.61, 0.355, 1.0, t);
    case BellAnimation::EaseOutQuart: return cubic_bezier(0.165, 0.84, 0.44, 1.0, t);
    case BellAnimation::EaseOutQuint: return cubic_bezier(0.23, 1.0, 0.32, 1.0, t);
    case BellAnimation::EaseOutExpo: return cubic_bezier(0.19, 1.0, 0.22, 1.0, t);
    case BellAnimation::EaseOutCirc: return cubic_bezier(0.075, 0.82, 0.165, 1.0, t);
    case BellAnimation::Linear: return t;
  }
  return t;
}
}  // namespace

double VisualBell::ring(Clock::time_point now) {
  start_ = now;
  return intensity_at(now);
}

double VisualBell::intensity_at(Clock::time_point instant) const {
  if (duration_ms_ == 0 || !start_ || instant < *start_) return 0;
  const double elapsed = std::chrono::duration<double>(instant - *start_).count();
  const double t = std::min(elapsed / (duration_ms_ / 1000.0), 1.0);
  return 1 - curve(animation_, t);
}

bool VisualBell::completed(Clock::time_point now) {
  if (!start_) return true;
  if (now - *start_ >= std::chrono::milliseconds(duration_ms_)) start_.reset();
  return false;
}

}  // namespace marrowick::display
