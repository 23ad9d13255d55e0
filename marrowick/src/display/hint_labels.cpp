#include "display/hint_labels.hpp"

namespace marrowick::display {

HintLabels::HintLabels(std::u32string alphabet)
    : alphabet_(std::move(alphabet)),
      split_point_(alphabet_.empty() ? 0 : static_cast<std::size_t>(static_cast<double>(alphabet_.size() - 1) * 0.5)) {}

std::u32string HintLabels::next() {
  std::u32string label;
  if (alphabet_.size() < 2) return label;
  for (auto it = indices_.rbegin(); it != indices_.rend(); ++it) label.push_back(alphabet_[*it]);
  if (indices_[0] < split_point_) {
    ++indices_[0];
    return label;
  }
  indices_[0] = 0;
  for (std::size_t i = 1; i < indices_.size(); ++i) {
    if (indices_[i] == alphabet_.size() - 1) {
      indices_[i] = split_point_ + 1;
      continue;
    }
    ++indices_[i];
    return label;
  }
  indices_.push_back(split_point_ + 1);
  return label;
}

}  // namespace marrowick::display
