#include "display/meter.hpp"

namespace marrowick::display {

void RenderMeter::add_sample(double microseconds) {
  // A running average over the ring: the replaced sample leaves, the new one enters.
  average_ += (microseconds - samples_[next_]) / static_cast<double>(samples_.size());
  samples_[next_] = microseconds;
  next_ = (next_ + 1) % samples_.size();
}

RenderMeter::Sampler::~Sampler() {
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  meter_.add_sample(std::chrono::duration<double, std::micro>(elapsed).count());
}

}  // namespace marrowick::display
