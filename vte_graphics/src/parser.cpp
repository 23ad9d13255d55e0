#include "vte_graphics/parser.hpp"

#include <algorithm>
#include <cstring>

#include <spdlog/spdlog.h>

namespace vte_graphics {
namespace {

constexpr std::uint8_t CAN = 0x18;
constexpr std::uint8_t SUB = 0x1A;
constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t DEL = 0x7F;
constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_c0(std::uint8_t b) { return b <= 0x17 || b == 0x19 || (b >= 0x1C && b <= 0x1F); }
bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

}  // namespace

void Parser::advance(Perform& performer, std::span<const std::uint8_t> bytes) {
  run(performer, bytes, false);
}

std::size_t Parser::advance_until_terminated(Perform& performer, std::span<const std::uint8_t> bytes) {
  return run(performer, bytes, true);
}

std::size_t Parser::run(Perform& performer, std::span<const std::uint8_t> bytes, bool stop) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  if (partial_utf8_len_ != 0) {
    i += advance_partial_utf8(performer, bytes.data(), n);
    if (stop && performer.terminated()) return i;
  }
  while (i < n) {
    if (state_ == State::Ground) {
      i += advance_ground(performer, bytes.data() + i, n - i);
    } else if (state_ == State::CsiEntry || state_ == State::CsiParam) {
      // Digits and separators of a control sequence dispatch nothing, so
      // they are taken in one loop.
      while (i < n && bytes[i] >= '0' && bytes[i] <= ';') {
        param_byte(bytes[i]);
        state_ = State::CsiParam;
        ++i;
      }
      if (i == n) break;
      change_state(performer, bytes[i]);
      ++i;
    } else {
      change_state(performer, bytes[i]);
      ++i;
    }
    if (stop && performer.terminated()) break;
  }
  return i;
}

void Parser::ground_dispatch(Perform& performer, const std::uint8_t* s, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t b = s[i];
    if (b >= 0x20 && b < 0x7F) {
      // Printable runs go to the performer whole.
      std::size_t j = i + 1;
      while (j < n && s[j] >= 0x20 && s[j] < 0x7F) ++j;
      performer.print_ascii(s + i, j - i);
      i = j;
      continue;
    }
    if (b < 0x80) {
      // Plain ASCII is by far the common case.
      if (b < 0x20) {
        performer.execute(b);
      } else {
        performer.print(b);
      }
      ++i;
      continue;
    }
    char32_t c = 0;
    i += decode_utf8_char(s + i, c);
    if (c >= 0x80 && c <= 0x9F) {
      performer.execute(static_cast<std::uint8_t>(c));
    } else {
      performer.print(c);
    }
  }
}

std::size_t Parser::advance_ground(Perform& performer, const std::uint8_t* s, std::size_t n) {
  const void* found = std::memchr(s, ESC, n);
  const std::size_t run_len = found ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - s) : n;
  if (run_len == 0) {
    clear();
    state_ = State::Escape;
    return 1;
  }
  const Utf8Check check = check_utf8(s, run_len);
  if (check.ok) {
    ground_dispatch(performer, s, run_len);
    if (found) {
      clear();
      state_ = State::Escape;
      return run_len + 1;
    }
    return run_len;
  }
  ground_dispatch(performer, s, check.valid_up_to);
  if (check.error_len == 1 && s[check.valid_up_to] <= 0x9F) {
    performer.execute(s[check.valid_up_to]);
    return check.valid_up_to + 1;
  }
  if (check.error_len != 0) {
    performer.print(REPLACEMENT);
    return check.valid_up_to + check.error_len;
  }
  if (found) {
    performer.print(REPLACEMENT);
    clear();
    state_ = State::Escape;
    return run_len + 1;
  }
  const std::size_t rest = run_len - check.valid_up_to;
  std::memcpy(partial_utf8_.data(), s + check.valid_up_to, rest);
  partial_utf8_len_ = rest;
  return run_len;
}

std::size_t Parser::advance_partial_utf8(Perform& performer, const std::uint8_t* s, std::size_t n) {
  const std::size_t old = partial_utf8_len_;
  const std::size_t take = std::min<std::size_t>(4 - old, n);
  std::memcpy(partial_utf8_.data() + old, s, take);
  const std::size_t total = old + take;
  const Utf8Check check = check_utf8(partial_utf8_.data(), total);
  if (check.valid_up_to > 0) {
    char32_t c = 0;
    const std::size_t len = decode_utf8_char(partial_utf8_.data(), c);
    performer.print(c);
    partial_utf8_len_ = 0;
    return len - old;
  }
  if (check.error_len != 0) {
    performer.print(REPLACEMENT);
    partial_utf8_len_ = 0;
    return check.error_len > old ? check.error_len - old : 0;
  }
  partial_utf8_len_ = total;
  return take;
}

void Parser::clear() {
  intermediate_idx_ = 0;
  ignoring_ = false;
  param_ = 0;
  params_.clear();
}

void Parser::collect(std::uint8_t byte) {
  if (intermediate_idx_ == intermediates_.size()) {
    ignoring_ = true;
  } else {
    intermediates_[intermediate_idx_++] = byte;
  }
}

void Parser::param_digit(std::uint8_t byte) {
  if (params_.is_full()) {
    ignoring_ = true;
    return;
  }
  const std::uint32_t next = std::uint32_t(param_) * 10 + (byte - '0');
  param_ = static_cast<std::uint16_t>(std::min<std::uint32_t>(next, 65535));
}

void Parser::param_separator() {
  if (params_.is_full()) {
    ignoring_ = true;
  } else {
    params_.push(param_);
    param_ = 0;
  }
}

void Parser::param_subseparator() {
  if (params_.is_full()) {
    ignoring_ = true;
  } else {
    params_.extend(param_);
    param_ = 0;
  }
}

bool Parser::param_byte(std::uint8_t byte) {
  if (is_digit(byte)) {
    param_digit(byte);
  } else if (byte == ':') {
    param_subseparator();
  } else if (byte == ';') {
    param_separator();
  } else {
    return false;
  }
  return true;
}

void Parser::action_csi_dispatch(Perform& performer, std::uint8_t byte) {
  if (params_.is_full()) {
    ignoring_ = true;
  } else {
    params_.push(param_);
  }
  performer.csi_dispatch(params_, intermediates(), ignoring_, byte);
  state_ = State::Ground;
}

void Parser::action_hook(Perform& performer, std::uint8_t byte) {
  if (params_.is_full()) {
    ignoring_ = true;
  } else {
    params_.push(param_);
  }
  performer.hook(params_, intermediates(), ignoring_, byte);
  state_ = State::DcsPassthrough;
}

void Parser::osc_start() {
  osc_raw_.clear();
  osc_overflow_ = false;
  osc_num_params_ = 0;
}

void Parser::osc_put_param() {
  const std::size_t end = osc_raw_.size();
  const std::size_t n = osc_num_params_;
  if (n == MAX_OSC_PARAMS) return;
  if (n == 0) {
    osc_params_[0] = {0, end};
  } else {
    osc_params_[n] = {osc_params_[n - 1].second, end};
  }
  ++osc_num_params_;
}

void Parser::osc_end(Perform& performer, std::uint8_t byte) {
  osc_put_param();
  if (osc_overflow_) {
    spdlog::debug("Dropping OSC string longer than {} bytes", MAX_OSC_RAW);
  } else {
    std::array<std::span<const std::uint8_t>, MAX_OSC_PARAMS> slices;
    for (std::size_t k = 0; k < osc_num_params_; ++k) {
      slices[k] = {osc_raw_.data() + osc_params_[k].first, osc_params_[k].second - osc_params_[k].first};
    }
    performer.osc_dispatch({slices.data(), osc_num_params_}, byte == 0x07);
  }
  osc_raw_.clear();
  osc_overflow_ = false;
  osc_num_params_ = 0;
}

// CAN, SUB and ESC behave the same way in every state that has no rows of
// its own for them.
bool Parser::esc_or_cancel(Perform& performer, std::uint8_t byte) {
  if (byte == CAN || byte == SUB) {
    performer.execute(byte);
    state_ = State::Ground;
    return true;
  }
  if (byte == ESC) {
    clear();
    state_ = State::Escape;
    return true;
  }
  return false;
}

void Parser::change_state(Perform& performer, std::uint8_t b) {
  switch (state_) {
    case State::Ground:
      return;  // handled by the fast path
    case State::Escape:
      if (is_c0(b)) {
        performer.execute(b);
      } else if (b == CAN || b == SUB) {
        performer.execute(b);
        state_ = State::Ground;
      } else if (b == ESC || b == DEL || b >= 0x80) {
      } else if (b >= 0x20 && b <= 0x2F) {
        collect(b);
        state_ = State::EscapeIntermediate;
      } else if (b == 'P') {
        clear();
        state_ = State::DcsEntry;
      } else if (b == 'X' || b == '^') {
        state_ = State::SosPmString;
      } else if (b == '[') {
        clear();
        state_ = State::CsiEntry;
      } else if (b == ']') {
        osc_start();
        state_ = State::OscString;
      } else if (b == '_') {
        performer.apc_start();
        state_ = State::ApcString;
      } else {
        performer.esc_dispatch(intermediates(), ignoring_, b);
        state_ = State::Ground;
      }
      return;
    case State::EscapeIntermediate:
      if (esc_or_cancel(performer, b)) return;
      if (is_c0(b)) {
        performer.execute(b);
      } else if (b >= 0x20 && b <= 0x2F) {
        collect(b);
      } else if (b >= 0x30 && b <= 0x7E) {
        performer.esc_dispatch(intermediates(), ignoring_, b);
        state_ = State::Ground;
      }
      return;
    case State::CsiEntry:
      if (esc_or_cancel(performer, b)) return;
      if (is_c0(b)) {
        performer.execute(b);
      } else if (b >= 0x20 && b <= 0x2F) {
        collect(b);
        state_ = State::CsiIntermediate;
      } else if (param_byte(b)) {
        state_ = State::CsiParam;
      } else if (b >= 0x3C && b <= 0x3F) {
        collect(b);
        state_ = State::CsiParam;
      } else if (b >= 0x40 && b <= 0x7E) {
        action_csi_dispatch(performer, b);
      }
      return;
    case State::CsiParam:
      if (esc_or_cancel(performer, b)) return;
      if (is_c0(b)) {
        performer.execute(b);
      } else if (param_byte(b)) {
      } else if (b >= 0x3C && b <= 0x3F) {
        state_ = State::CsiIgnore;
      } else if (b >= 0x20 && b <= 0x2F) {
        collect(b);
        state_ = State::CsiIntermediate;
      } else if (b >= 0x40 && b <= 0x7E) {
        action_csi_dispatch(performer, b);
      }
      return;
    case State::CsiIntermediate:
      if (esc_or_cancel(performer, b)) return;
      if (is_c0(b)) {
        performer.execute(b);
      } else if (b >= 0x20 && b <= 0x2F) {
        collect(b);
      } else if (b >= 0x30 && b <= 0x3F) {
        state_ = State::CsiIgnore;
      } else if (b >= 0x40 && b <= 0x7E) {
        action_csi_dispatch(performer, b);
      }
      return;
    case State::CsiIgnore:
      if (esc_or_cancel(performer, b)) return;
      if (is_c0(b)) {
        performer.execute(b);
      } else if (b >= 0x40 && b <= 0x7E) {
        state_ = State::Ground;
      }
      return;
    case State::DcsEntry:
      if (esc_or_cancel(performer, b)) return;
      if (b >= 0x20 && b <= 0x2F) {
        collect(b);
        state_ = State::DcsIntermediate;
      } else if (param_byte(b)) {
        state_ = State::DcsParam;
      } else if (b >= 0x3C && b <= 0x3F) {
        collect(b);
        state_ = State::DcsParam;
      } else if (b >= 0x40 && b <= 0x7E) {
        action_hook(performer, b);
      }
      return;
    case State::DcsParam:
      if (esc_or_cancel(performer, b)) return;
      if (param_byte(b)) {
      } else if (b >= 0x3C && b <= 0x3F) {
        state_ = State::DcsIgnore;
      } else if (b >= 0x20 && b <= 0x2F) {
        collect(b);
        state_ = State::DcsIntermediate;
      } else if (b >= 0x40 && b <= 0x7E) {
        action_hook(performer, b);
      }
      return;
    case State::DcsIntermediate:
      if (esc_or_cancel(performer, b)) return;
      if (b >= 0x20 && b <= 0x2F) {
        collect(b);
      } else if (b >= 0x30 && b <= 0x3F) {
        state_ = State::DcsIgnore;
      } else if (b >= 0x40 && b <= 0x7E) {
        action_hook(performer, b);
      }
      return;
    case State::DcsPassthrough:
      if (b == CAN || b == SUB) {
        performer.unhook();
        performer.execute(b);
        state_ = State::Ground;
      } else if (b == ESC) {
        performer.unhook();
        clear();
        state_ = State::Escape;
      } else if (b == 0x9C) {
        performer.unhook();
        state_ = State::Ground;
      } else if (b < 0x7F) {
        performer.put(b);
      }
      return;
    case State::ApcString:
      if (b == CAN || b == SUB) {
        performer.apc_end();
        performer.execute(b);
        state_ = State::Ground;
      } else if (b == ESC) {
        performer.apc_end();
        clear();
        state_ = State::Escape;
      } else if (b == 0x9C) {
        performer.apc_end();
        state_ = State::Ground;
      } else if (b < 0x7F) {
        performer.apc_put(b);
      }
      return;
    case State::OscString:
      if (b == 0x07) {
        osc_end(performer, b);
        state_ = State::Ground;
      } else if (b == CAN || b == SUB) {
        osc_end(performer, b);
        performer.execute(b);
        state_ = State::Ground;
      } else if (b == ESC) {
        osc_end(performer, b);
        clear();
        state_ = State::Escape;
      } else if (b == ';') {
        osc_put_param();
      } else if (b >= 0x20) {
        if (osc_raw_.size() >= MAX_OSC_RAW) {
          osc_overflow_ = true;
        } else {
          osc_raw_.push_back(b);
        }
      }
      return;
    case State::DcsIgnore:
    case State::SosPmString:
      esc_or_cancel(performer, b);
      return;
  }
}

}  // namespace vte_graphics
