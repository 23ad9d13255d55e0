#include "panes/vt_parser.hpp"

#include <algorithm>
#include <cstring>

namespace korrin::panes {

namespace {
constexpr uint8_t ESC = 0x1B;
constexpr uint8_t BEL = 0x07;
constexpr uint8_t CAN = 0x18;
constexpr uint8_t SUB = 0x1A;
constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_c0(uint8_t b) { return b < 0x20; }
}  // namespace

std::string CsiParams::to_string() const {
  std::string s = "[";
  for (size_t i = 0; i < groups_; ++i) {
    if (i) s += ", ";
    auto g = (*this)[i];
    s += "[";
    for (size_t j = 0; j < g.size(); ++j) {
      if (j) s += ", ";
      s += std::to_string(g[j]);
    }
    s += "]";
  }
  return s + "]";
}

namespace {

bool is_printable_ascii(uint8_t b) { return b >= 0x20 && b < 0x7F; }

// Index of the first byte at or after i that is not printable ASCII, or n;
// eight bytes are looked at together while all of them are printable.
size_t printable_run_end(const uint8_t* data, size_t i, size_t n) {
  constexpr uint64_t ONES = 0x0101010101010101ull;
  constexpr uint64_t HIGHS = 0x8080808080808080ull;
  while (i + 8 <= n) {
    uint64_t w;
    std::memcpy(&w, data + i, 8);
    const uint64_t below_space = (w - ONES * 0x20) & ~w & HIGHS;
    const uint64_t above_tilde = ((w + ONES * (127 - 0x7E)) | w) & HIGHS;
    if ((below_space | above_tilde) != 0) break;
    i += 8;
  }
  while (i < n && is_printable_ascii(data[i])) ++i;
  return i;
}

}  // namespace

void VtParser::advance(Bytes bytes, VtPerformer& p) {
  const uint8_t* data = bytes.data();
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    if (state_ == State::Ground && utf8_need_ == 0) {
      // Printable ASCII runs go to the performer in one call.
      const size_t j = printable_run_end(data, i, n);
      if (j > i) {
        p.print_ascii(reinterpret_cast<const char*>(data + i), j - i);
        i = j;
        continue;
      }
    } else if (state_ == State::CsiEntry || state_ == State::CsiParam) {
      // Digits and separators of a control sequence, without the trip
      // through the whole state table.
      while (i < n && data[i] >= '0' && data[i] <= ';') {
        param_byte(data[i]);
        state_ = State::CsiParam;
        ++i;
      }
      if (i == n) break;
    }
    byte(data[i], p);
    ++i;
  }
}

void VtParser::flush_utf8(VtPerformer& p) {
  if (utf8_need_ != 0) {
    utf8_need_ = 0;
    p.print(REPLACEMENT);
  }
}

void VtParser::ground_utf8(uint8_t b, VtPerformer& p) {
  if (utf8_need_ != 0) {
    if (b >= utf8_lo_ && b <= utf8_hi_) {
      utf8_cp_ = (utf8_cp_ << 6) | (b & 0x3F);
      utf8_lo_ = 0x80;
      utf8_hi_ = 0xBF;
      if (--utf8_need_ == 0) p.print(static_cast<char32_t>(utf8_cp_));
      return;
    }
    // The sequence broke off: one replacement for what was read, then the
    // byte is looked at afresh.
    flush_utf8(p);
    if (b < 0x80) {
      byte(b, p);
      return;
    }
  }
  utf8_lo_ = 0x80;
  utf8_hi_ = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    utf8_need_ = 1;
    utf8_cp_ = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    utf8_need_ = 2;
    utf8_cp_ = b & 0x0F;
    if (b == 0xE0) utf8_lo_ = 0xA0;
    if (b == 0xED) utf8_hi_ = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    utf8_need_ = 3;
    utf8_cp_ = b & 0x07;
    if (b == 0xF0) utf8_lo_ = 0x90;
    if (b == 0xF4) utf8_hi_ = 0x8F;
  } else {
    p.print(REPLACEMENT);
  }
}

void VtParser::clear_sequence() {
  intermediate_count_ = 0;
  params_.clear();
  current_param_ = 0;
  param_started_ = false;
  param_is_sub_ = false;
  any_param_ = false;
}

void VtParser::enter_escape() {
  state_ = State::Escape;
  clear_sequence();
}

void VtParser::collect(uint8_t b) {
  // Intermediates beyond the limit are dropped; the sequence still runs.
  if (intermediate_count_ < MAX_INTERMEDIATES) intermediates_[intermediate_count_++] = b;
}

void VtParser::param_byte(uint8_t b) {
  any_param_ = true;
  if (b == ';' || b == ':') {
    params_.push(static_cast<uint16_t>(current_param_), !param_is_sub_);
    param_is_sub_ = (b == ':');
    current_param_ = 0;
    param_started_ = false;
    return;
  }
  param_started_ = true;
  current_param_ = std::min<uint32_t>(current_param_ * 10 + (b - '0'), CsiParams::MAX_VALUE);
}

void VtParser::finish_params() {
  if (any_param_) params_.push(static_cast<uint16_t>(current_param_), !param_is_sub_);
}

void VtParser::osc_end(VtPerformer& p, bool bell) {
  if (!osc_overflow_) {
    std::vector<Bytes> params;
    params.reserve(osc_separators_ + 1);
    size_t start = 0;
    for (size_t k = 0; k < osc_separators_; ++k) {
      params.emplace_back(osc_.data() + start, osc_ends_[k] - start);
      start = osc_ends_[k] + 1;
    }
    params.emplace_back(osc_.data() + start, osc_.size() - start);
    p.osc_dispatch(params, bell);
  }
  osc_.clear();
  osc_separators_ = 0;
  osc_overflow_ = false;
}

void VtParser::byte(uint8_t b, VtPerformer& p) {
  // Controls that act in every state.
  if (b == CAN || b == SUB) {
    if (state_ == State::DcsPassthrough) p.unhook();
    if (state_ == State::Ground) flush_utf8(p);
    if (state_ == State::OscString) {
      osc_.clear();
      osc_separators_ = 0;
      osc_overflow_ = false;
    }
    state_ = State::Ground;
    p.execute(b);
    return;
  }
  if (b == ESC) {
    switch (state_) {
      case State::Ground: flush_utf8(p); break;
      case State::OscString:
        osc_end(p, false);
        enter_escape();
        escape_after_string_ = true;
        return;
      case State::DcsPassthrough:
        p.unhook();
        enter_escape();
        escape_after_string_ = true;
        return;
      case State::DcsIgnore:
      case State::SosPmApcString:
        enter_escape();
        escape_after_string_ = true;
        return;
      default: break;
    }
    enter_escape();
    escape_after_string_ = false;
    return;
  }

  switch (state_) {
    case State::Ground:
      if (b >= 0x80 || utf8_need_ != 0) {
        ground_utf8(b, p);
      } else if (is_c0(b)) {
        p.execute(b);
      } else if (b != 0x7F) {
        p.print(b);
      }
      return;

    case State::Escape: {
      bool after_string = escape_after_string_;
      escape_after_string_ = false;
      if (is_c0(b)) {
        p.execute(b);
      } else if (b >= 0x20 && b <= 0x2F) {
        collect(b);
        state_ = State::EscapeIntermediate;
      } else if (b == '[') {
        clear_sequence();
        state_ = State::CsiEntry;
      } else if (b == ']') {
        osc_.clear();
        osc_separators_ = 0;
        osc_overflow_ = false;
        state_ = State::OscString;
      } else if (b == 'P') {
        clear_sequence();
        state_ = State::DcsEntry;
      } else if (b == 'X' || b == '^' || b == '_') {
        state_ = State::SosPmApcString;
      } else if (b == '\\' && after_string) {
        state_ = State::Ground;
      } else if (b >= 0x30 && b <= 0x7E) {
        p.esc_dispatch(intermediates(), b);
        state_ = State::Ground;
      }
      return;
    }

    case State::EscapeIntermediate:
      if (is_c0(b)) {
        p.execute(b);
      } else if (b >= 0x20 && b <= 0x2F) {
        collect(b);
      } else if (b >= 0x30 && b <= 0x7E) {
        p.esc_dispatch(intermediates(), b);
        state_ = State::Ground;
      }
      return;

    case State::CsiEntry:
    case State::CsiParam:
    case State::CsiIntermediate:
    case State::CsiIgnore: {
      if (is_c0(b)) {
        p.execute(b);
        return;
      }
      if (b >= 0x80 || b == 0x7F) return;
      if (state_ == State::CsiIgnore) {
        if (b >= 0x40) state_ = State::Ground;
        return;
      }
      if (b >= 0x40) {
        finish_params();
        p.csi_dispatch(params_, intermediates(), b);
        state_ = State::Ground;
        return;
      }
      if (b >= 0x20 && b <= 0x2F) {
        collect(b);
        state_ = State::CsiIntermediate;
        return;
      }
      // 0x30..0x3F
      if (state_ == State::CsiIntermediate) {
        state_ = State::CsiIgnore;
      } else if (b >= 0x3C) {
        if (state_ == State::CsiEntry) {
          collect(b);
          state_ = State::CsiParam;
        } else {
          state_ = State::CsiIgnore;
        }
      } else {
        param_byte(b);
        state_ = State::CsiParam;
      }
      return;
    }

    case State::DcsEntry:
    case State::DcsParam:
    case State::DcsIntermediate: {
      if (is_c0(b) || b >= 0x80 || b == 0x7F) return;
      if (b >= 0x40) {
        finish_params();
        p.hook(params_, intermediates(), b);
        state_ = State::DcsPassthrough;
        return;
      }
      if (b >= 0x20 && b <= 0x2F) {
        collect(b);
        state_ = State::DcsIntermediate;
        return;
      }
      if (state_ == State::DcsIntermediate) {
        state_ = State::DcsIgnore;
      } else if (b >= 0x3C) {
        if (state_ == State::DcsEntry) {
          collect(b);
          state_ = State::DcsParam;
        } else {
          state_ = State::DcsIgnore;
        }
      } else {
        param_byte(b);
        state_ = State::DcsParam;
      }
      return;
    }

    case State::DcsPassthrough:
      if (b != 0x7F) p.put(b);
      return;

    case State::DcsIgnore:
    case State::SosPmApcString:
      return;

    case State::OscString:
      if (b == BEL) {
        osc_end(p, true);
        state_ = State::Ground;
        return;
      }
      if (is_c0(b)) return;
      if (osc_overflow_) return;
      if (osc_.size() >= MAX_OSC_BYTES) {
        osc_overflow_ = true;
        osc_.clear();
        osc_.shrink_to_fit();
        return;
      }
      if (b == ';') {
        // Separators past the last parameter are dropped, joining the rest
        // of the command to it.
        if (osc_separators_ >= MAX_OSC_PARAMS - 1) return;
        osc_ends_[osc_separators_++] = osc_.size();
      }
      osc_.push_back(b);
      return;
  }
}

}  // namespace korrin::panes
