#pragma once

#include <string>
#include <vector>

namespace marrowick::display {

// Labels for hints: short ones first; only the first half of the alphabet
// ends a label, so no label is the start of another.
class HintLabels {
 public:
  explicit HintLabels(std::u32string alphabet);
  std::u32string next();

 private:
  std::u32string alphabet_;
  std::vector<std::size_t> indices_{0};
  std::size_t split_point_;
};

}  // namespace marrowick::display
