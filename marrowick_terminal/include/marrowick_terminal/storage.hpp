#pragma once

#include <cstddef>
#include <vector>

#include "marrowick_terminal/index.hpp"
#include "marrowick_terminal/row.hpp"

namespace marrowick_terminal {

// Ring of rows: the bottom screen line sits at `zero`, history at growing
// indexes above it; scrolling moves `zero` instead of rows.
class Storage {
 public:
  static constexpr std::size_t MAX_CACHE_SIZE = 1000;

  Storage() = default;
  Storage(std::size_t visible_lines, std::size_t columns);

  std::size_t len() const { return len_; }
  std::size_t zero() const { return zero_; }
  std::size_t visible_lines() const { return visible_lines_; }
  const std::vector<Row>& inner() const { return inner_; }

  Row& operator[](Line line) { return inner_[compute_index(line)]; }
  const Row& operator[](Line line) const { return inner_[compute_index(line)]; }

  void swap(Line a, Line b);
  void rotate(std::ptrdiff_t count);
  void rotate_down(std::size_t count);
  void rezero();
  void truncate();
  void initialize(std::size_t additional, std::size_t columns);
  void shrink_lines(std::size_t count);
  void grow_visible_lines(std::size_t target);
  void shrink_visible_lines(std::size_t target);
  void replace_inner(std::vector<Row> rows);
  std::vector<Row> take_all();

 private:
  std::size_t compute_index(Line line) const {
    std::size_t i = zero_ + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(visible_lines_) - 1 - line);
    if (i >= inner_.size()) i -= inner_.size();
    return i;
  }

  std::vector<Row> inner_;
  std::size_t zero_ = 0;
  std::size_t visible_lines_ = 0;
  std::size_t len_ = 0;
};

}  // namespace marrowick_terminal
