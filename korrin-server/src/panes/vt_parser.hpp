// The escape-sequence parser: a byte-driven state machine that decodes UTF-8
// and calls its performer for characters, controls and sequences.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korrin::panes {

// Parameters of a control sequence: up to 32 values in groups; a group of
// more than one value was written with colons.
class CsiParams {
 public:
  static constexpr size_t MAX_VALUES = 32;
  static constexpr uint16_t MAX_VALUE = 65535;

  size_t size() const { return groups_; }
  bool empty() const { return groups_ == 0; }
  size_t value_count() const { return values_used_; }
  std::span<const uint16_t> operator[](size_t i) const {
    return {values_.data() + starts_[i], lens_[i]};
  }
  // First value of group i, 0 when the group is missing.
  uint16_t value(size_t i) const { return i < groups_ ? values_[starts_[i]] : 0; }
  // First value of group i with 0 and absence read as 1.
  uint16_t count(size_t i) const {
    uint16_t v = value(i);
    return v == 0 ? 1 : v;
  }

  void clear() {
    groups_ = 0;
    values_used_ = 0;
  }
  // Appends a value; `new_group` starts a new parameter. Values past the
  // limit are dropped.
  void push(uint16_t v, bool new_group) {
    if (values_used_ >= MAX_VALUES) return;
    if (new_group || groups_ == 0) {
      starts_[groups_] = static_cast<uint8_t>(values_used_);
      lens_[groups_] = 0;
      ++groups_;
    }
    values_[values_used_++] = v;
    ++lens_[groups_ - 1];
  }
  // Builds parameters from plain values, one per group (used by tests).
  static CsiParams of(std::initializer_list<std::initializer_list<uint16_t>> groups) {
    CsiParams p;
    for (auto& g : groups) {
      bool first = true;
      for (uint16_t v : g) {
        p.push(v, first);
        first = false;
      }
    }
    return p;
  }
  std::string to_string() const;

 private:
  std::array<uint16_t, MAX_VALUES> values_{};
  std::array<uint8_t, MAX_VALUES> starts_{};
  std::array<uint8_t, MAX_VALUES> lens_{};
  size_t groups_ = 0;
  size_t values_used_ = 0;
};

using Bytes = std::span<const uint8_t>;

class VtPerformer {
 public:
  virtual ~VtPerformer() = default;
  virtual void print(char32_t c) = 0;
  // A run of printable ASCII (0x20..0x7E); lets the receiver skip the
  // per-character path.
  virtual void print_ascii(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) print(static_cast<unsigned char>(s[i]));
  }
  virtual void execute(uint8_t byte) = 0;
  virtual void esc_dispatch(Bytes intermediates, uint8_t final_byte) = 0;
  virtual void csi_dispatch(const CsiParams& params, Bytes intermediates, char32_t final_char) = 0;
  virtual void osc_dispatch(const std::vector<Bytes>& params, bool bell_terminated) = 0;
  virtual void hook(const CsiParams& params, Bytes intermediates, uint8_t final_byte) = 0;
  virtual void put(uint8_t byte) = 0;
  virtual void unhook() = 0;
};

class VtParser {
 public:
  static constexpr size_t MAX_INTERMEDIATES = 2;
  static constexpr size_t MAX_OSC_PARAMS = 16;
  // A longer operating-system command is dropped whole: a program must not
  // be able to grow the buffer without bound.
  static constexpr size_t MAX_OSC_BYTES = 4u << 20;

  void advance(Bytes bytes, VtPerformer& performer);
  void advance(std::string_view s, VtPerformer& performer) {
    advance(Bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size()), performer);
  }

 private:
  enum class State : uint8_t {
    Ground,
    Escape,
    EscapeIntermediate,
    CsiEntry,
    CsiParam,
    CsiIntermediate,
    CsiIgnore,
    DcsEntry,
    DcsParam,
    DcsIntermediate,
    DcsPassthrough,
    DcsIgnore,
    OscString,
    SosPmApcString,
  };

  void byte(uint8_t b, VtPerformer& p);
  void ground_utf8(uint8_t b, VtPerformer& p);
  void flush_utf8(VtPerformer& p);
  void enter_escape();
  void clear_sequence();
  void collect(uint8_t b);
  void param_byte(uint8_t b);
  void finish_params();
  void osc_end(VtPerformer& p, bool bell);
  Bytes intermediates() const { return Bytes(intermediates_.data(), intermediate_count_); }

  State state_ = State::Ground;
  // UTF-8 decoding of the ground state.
  uint32_t utf8_cp_ = 0;
  uint8_t utf8_need_ = 0;
  uint8_t utf8_lo_ = 0x80, utf8_hi_ = 0xBF;

  std::array<uint8_t, MAX_INTERMEDIATES> intermediates_{};
  size_t intermediate_count_ = 0;
  CsiParams params_;
  uint32_t current_param_ = 0;
  bool param_started_ = false;
  bool param_is_sub_ = false;
  bool any_param_ = false;
  // The ESC that ended a string: a following backslash completes the
  // string terminator and is not a sequence of its own.
  bool escape_after_string_ = false;

  std::vector<uint8_t> osc_;
  std::array<size_t, MAX_OSC_PARAMS> osc_ends_{};
  size_t osc_separators_ = 0;
  bool osc_overflow_ = false;
};

}  // namespace korrin::panes
