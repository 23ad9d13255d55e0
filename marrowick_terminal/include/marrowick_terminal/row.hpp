#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "marrowick_terminal/cell.hpp"

namespace marrowick_terminal {

class Row {
 public:
  Row() = default;
  explicit Row(std::size_t columns) : inner_(columns) {}

  std::size_t len() const { return inner_.size(); }
  std::size_t occ() const { return occ_; }
  const Cell& operator[](std::size_t col) const { return inner_[col]; }
  // Mutable access marks the cell as possibly non-blank.
  Cell& operator[](std::size_t col) {
    if (col + 1 >= inner_.size()) {
      occ_ = inner_.size();
    } else if (occ_ < col + 1) {
      occ_ = col + 1;
    }
    return inner_[col];
  }
  const Cell& last() const { return inner_.back(); }
  Cell& last_mut() { return (*this)[inner_.size() - 1]; }

  void reset(const Cell& templ);
  std::optional<std::vector<Cell>> shrink(std::size_t columns);
  void grow(std::size_t columns);
  void append(std::vector<Cell>& cells);
  void append_front(std::vector<Cell> cells);
  std::vector<Cell> front_split_off(std::size_t n);
  bool is_clear() const;

  const std::vector<Cell>& cells() const { return inner_; }
  // Raw access that leaves `occ` alone (used where the caller keeps it right).
  std::vector<Cell>& cells_raw() { return inner_; }
  void set_occ(std::size_t occ) { occ_ = occ; }

 private:
  std::vector<Cell> inner_;
  std::size_t occ_ = 0;
};

}  // namespace marrowick_terminal
