#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vte_graphics {

// Parameters of one CSI or DCS sequence: up to 32 values, grouped by ';' with
// ':' sub-parameters inside a group.
class Params {
 public:
  static constexpr std::size_t MAX = 32;

  void push(std::uint16_t value);    // ends a group
  void extend(std::uint16_t value);  // a sub-parameter follows
  bool is_full() const { return len_ == MAX; }
  void clear() { len_ = 0; current_subparams_ = 0; }
  std::size_t len() const { return len_; }
  bool empty() const { return len_ == 0; }

  // Iteration over groups; each group is a non-empty span of values.
  class Iter {
   public:
    Iter(const Params* p, std::size_t i) : p_(p), i_(i) {}
    std::span<const std::uint16_t> operator*() const {
      return {p_->params_.data() + i_, p_->subparams_[i_]};
    }
    Iter& operator++() { i_ += p_->subparams_[i_]; return *this; }
    bool operator!=(const Iter& o) const { return i_ != o.i_; }
    bool at_end() const { return i_ >= p_->len_; }
   private:
    const Params* p_;
    std::size_t i_;
  };
  Iter begin() const { return Iter(this, 0); }
  Iter end() const { return Iter(this, len_); }

  std::string to_string() const;

 private:
  std::array<std::uint16_t, MAX> params_{};
  std::array<std::uint8_t, MAX> subparams_{};
  std::size_t len_ = 0;
  std::uint8_t current_subparams_ = 0;
};

}  // namespace vte_graphics
