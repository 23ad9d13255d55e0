#pragma once

#include <array>
#include <chrono>
#include <cstddef>

namespace marrowick::display {

// The average of the last ten frame times, in microseconds.
class RenderMeter {
 public:
  void add_sample(double microseconds);
  double average() const { return average_; }

  // Times one frame from its creation to its end.
  class Sampler {
   public:
    explicit Sampler(RenderMeter& meter) : meter_(meter), start_(std::chrono::steady_clock::now()) {}
    ~Sampler();
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

   private:
    RenderMeter& meter_;
    std::chrono::steady_clock::time_point start_;
  };

 private:
  std::array<double, 10> samples_{};
  double average_ = 0;
  std::size_t next_ = 0;
};

}  // namespace marrowick::display
