#include "marrowick_terminal/row.hpp"

#include <algorithm>

namespace marrowick_terminal {

void Row::reset(const Cell& templ) {
  if (inner_.empty()) return;
  if (!(inner_.back().bg == templ.bg)) occ_ = inner_.size();
  for (std::size_t i = 0; i < occ_ && i < inner_.size(); ++i) inner_[i].reset(templ);
  occ_ = 0;
}

std::optional<std::vector<Cell>> Row::shrink(std::size_t columns) {
  if (inner_.size() <= columns) return std::nullopt;
  std::vector<Cell> split(std::make_move_iterator(inner_.begin() + static_cast<std::ptrdiff_t>(columns)),
                          std::make_move_iterator(inner_.end()));
  inner_.resize(columns);
  while (!split.empty() && split.back().is_empty()) split.pop_back();
  occ_ = std::min(occ_, columns);
  if (split.empty()) return std::nullopt;
  if (std::all_of(split.begin(), split.end(), [](const Cell& c) { return (c.flags & flags::GRAPHICS) != 0; })) {
    return std::nullopt;
  }
  return split;
}

void Row::grow(std::size_t columns) {
  if (inner_.size() < columns) inner_.resize(columns);
}

void Row::append(std::vector<Cell>& cells) {
  occ_ += cells.size();
  inner_.insert(inner_.end(), std::make_move_iterator(cells.begin()), std::make_move_iterator(cells.end()));
  cells.clear();
}

void Row::append_front(std::vector<Cell> cells) {
  occ_ += cells.size();
  inner_.insert(inner_.begin(), std::make_move_iterator(cells.begin()), std::make_move_iterator(cells.end()));
}

std::vector<Cell> Row::front_split_off(std::size_t n) {
  n = std::min(n, inner_.size());
  std::vector<Cell> front(std::make_move_iterator(inner_.begin()),
                          std::make_move_iterator(inner_.begin() + static_cast<std::ptrdiff_t>(n)));
  inner_.erase(inner_.begin(), inner_.begin() + static_cast<std::ptrdiff_t>(n));
  occ_ = occ_ > n ? occ_ - n : 0;
  return front;
}

bool Row::is_clear() const {
  return std::all_of(inner_.begin(), inner_.end(), [](const Cell& c) { return c.is_empty(); });
}

}  // namespace marrowick_terminal
