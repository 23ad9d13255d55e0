#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vte_graphics/params.hpp"

namespace vte_graphics {

// Callbacks of the parser. Every operation defaults to doing nothing.
class Perform {
 public:
  virtual ~Perform() = default;
  virtual void print(char32_t) {}
  // A run of printable ASCII (0x20..0x7E), the same as one print() each.
  virtual void print_ascii(const std::uint8_t* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) print(s[i]);
  }
  virtual void execute(std::uint8_t) {}
  virtual void hook(const Params&, std::span<const std::uint8_t> /*intermediates*/, bool /*ignore*/,
                    char32_t /*action*/) {}
  virtual void put(std::uint8_t) {}
  virtual void unhook() {}
  virtual void osc_dispatch(std::span<const std::span<const std::uint8_t>> /*params*/,
                            bool /*bell_terminated*/) {}
  virtual void csi_dispatch(const Params&, std::span<const std::uint8_t> /*intermediates*/,
                            bool /*ignore*/, char32_t /*action*/) {}
  virtual void esc_dispatch(std::span<const std::uint8_t> /*intermediates*/, bool /*ignore*/,
                            std::uint8_t /*byte*/) {}
  virtual void apc_start() {}
  virtual void apc_put(std::uint8_t) {}
  virtual void apc_end() {}
  virtual bool terminated() { return false; }
};

enum class State : std::uint8_t {
  ApcString = 0,
  CsiEntry,
  CsiIgnore,
  CsiIntermediate,
  CsiParam,
  DcsEntry,
  DcsIgnore,
  DcsIntermediate,
  DcsParam,
  DcsPassthrough,
  Escape,
  EscapeIntermediate,
  OscString,
  SosPmString,
  Ground,
};

// Result of validating a byte run as UTF-8: how many leading bytes are valid
// and, past them, either the length of an invalid sequence or 0 when the run
// ends inside a sequence that could still complete.
struct Utf8Check {
  std::size_t valid_up_to;
  std::size_t error_len;  // 0: incomplete at the end (or no error)
  bool ok;
};
Utf8Check check_utf8(const std::uint8_t* bytes, std::size_t len);
// Decodes one character of valid UTF-8; returns its byte length.
std::size_t decode_utf8_char(const std::uint8_t* bytes, char32_t& out);
// Decodes text into characters, skipping bytes that are not valid UTF-8.
std::u32string decode_utf8_skipping_invalid(std::string_view text);
// Appends the UTF-8 form of a character.
void append_utf8(std::string& out, char32_t c);

class Parser {
 public:
  static constexpr std::size_t MAX_OSC_PARAMS = 16;
  // An OSC longer than this is dropped whole when it ends: nothing a shell
  // legitimately sends (titles, colours, clipboard text) needs more.
  static constexpr std::size_t MAX_OSC_RAW = 8u * 1024 * 1024;

  void advance(Perform& performer, std::span<const std::uint8_t> bytes);
  std::size_t advance_until_terminated(Perform& performer, std::span<const std::uint8_t> bytes);

  State state() const { return state_; }

 private:
  std::size_t run(Perform& performer, std::span<const std::uint8_t> bytes, bool stop_when_terminated);
  std::size_t advance_ground(Perform& performer, const std::uint8_t* bytes, std::size_t len);
  std::size_t advance_partial_utf8(Perform& performer, const std::uint8_t* bytes, std::size_t len);
  void ground_dispatch(Perform& performer, const std::uint8_t* bytes, std::size_t len);
  void change_state(Perform& performer, std::uint8_t byte);

  void clear();
  void collect(std::uint8_t byte);
  void param_digit(std::uint8_t byte);
  void param_separator();
  void param_subseparator();
  // Digits and separators; false for any other byte.
  bool param_byte(std::uint8_t byte);
  void action_csi_dispatch(Perform& performer, std::uint8_t byte);
  void action_hook(Perform& performer, std::uint8_t byte);
  void osc_start();
  void osc_put_param();
  void osc_end(Perform& performer, std::uint8_t byte);
  std::span<const std::uint8_t> intermediates() const { return {intermediates_.data(), intermediate_idx_}; }
  bool esc_or_cancel(Perform& performer, std::uint8_t byte);

  State state_ = State::Ground;
  std::array<std::uint8_t, 2> intermediates_{};
  std::size_t intermediate_idx_ = 0;
  Params params_;
  std::uint16_t param_ = 0;
  bool ignoring_ = false;
  std::vector<std::uint8_t> osc_raw_;
  bool osc_overflow_ = false;
  std::array<std::pair<std::size_t, std::size_t>, MAX_OSC_PARAMS> osc_params_{};
  std::size_t osc_num_params_ = 0;
  std::array<std::uint8_t, 4> partial_utf8_{};
  std::size_t partial_utf8_len_ = 0;
};

}  // namespace vte_graphics
