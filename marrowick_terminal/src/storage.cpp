#include "marrowick_terminal/storage.hpp"

#include <algorithm>
#include <utility>

namespace marrowick_terminal {

Storage::Storage(std::size_t visible_lines, std::size_t columns)
    : inner_(visible_lines, Row(columns)), zero_(0), visible_lines_(visible_lines), len_(visible_lines) {}

void Storage::swap(Line a, Line b) { std::swap(inner_[compute_index(a)], inner_[compute_index(b)]); }

void Storage::rotate(std::ptrdiff_t count) {
  const auto n = static_cast<std::ptrdiff_t>(inner_.size());
  zero_ = static_cast<std::size_t>(((static_cast<std::ptrdiff_t>(zero_) + count) % n + n) % n);
}

void Storage::rotate_down(std::size_t count) { zero_ = (zero_ + count) % inner_.size(); }

void Storage::rezero() {
  if (zero_ == 0) return;
  std::rotate(inner_.begin(), inner_.begin() + static_cast<std::ptrdiff_t>(zero_), inner_.end());
  zero_ = 0;
}

void Storage::truncate() {
  rezero();
  inner_.resize(len_);
}

void Storage::initialize(std::size_t additional, std::size_t columns) {
  if (len_ + additional > inner_.size()) {
    rezero();
    const std::size_t target = inner_.size() + std::max<std::size_t>(additional, MAX_CACHE_SIZE);
    inner_.reserve(target);
    while (inner_.size() < target) inner_.emplace_back(columns);
  }
  len_ += additional;
}

void Storage::shrink_lines(std::size_t count) {
  len_ -= count;
  if (inner_.size() > len_ + MAX_CACHE_SIZE) truncate();
}

void Storage::grow_visible_lines(std::size_t target) {
  const std::size_t columns = (*this)[0].len();
  initialize(target - visible_lines_, columns);
  visible_lines_ = target;
}

void Storage::shrink_visible_lines(std::size_t target) {
  shrink_lines(visible_lines_ - target);
  visible_lines_ = target;
}

void Storage::replace_inner(std::vector<Row> rows) {
  len_ = rows.size();
  inner_ = std::move(rows);
  zero_ = 0;
}

std::vector<Row> Storage::take_all() {
  truncate();
  std::vector<Row> out;
  out.swap(inner_);
  zero_ = 0;
  return out;
}

}  // namespace marrowick_terminal
