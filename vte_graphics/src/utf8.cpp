#include <cstring>

#include "vte_graphics/parser.hpp"

namespace vte_graphics {

Utf8Check check_utf8(const std::uint8_t* s, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time while there are no others.
    std::uint64_t word;
    if (i + 8 <= n && (std::memcpy(&word, s + i, 8), (word & 0x8080808080808080ull) == 0)) {
      i += 8;
      continue;
    }
    const std::uint8_t b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t width = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      width = 2;
    } else if (b == 0xE0) {
      width = 3, lo = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
      width = 3;
    } else if (b == 0xED) {
      width = 3, hi = 0x9F;
    } else if (b == 0xF0) {
      width = 4, lo = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
      width = 4;
    } else if (b == 0xF4) {
      width = 4, hi = 0x8F;
    } else {
      return {i, 1, false};
    }
    if (i + 1 >= n) return {i, 0, false};
    if (s[i + 1] < lo || s[i + 1] > hi) return {i, 1, false};
    for (std::size_t k = 2; k < width; ++k) {
      if (i + k >= n) return {i, 0, false};
      if (s[i + k] < 0x80 || s[i + k] > 0xBF) return {i, k, false};
    }
    i += width;
  }
  return {n, 0, true};
}

std::size_t decode_utf8_char(const std::uint8_t* s, char32_t& out) {
  const std::uint8_t b = s[0];
  if (b < 0x80) {
    out = b;
    return 1;
  }
  if (b < 0xE0) {
    out = (char32_t(b & 0x1F) << 6) | (s[1] & 0x3F);
    return 2;
  }
  if (b < 0xF0) {
    out = (char32_t(b & 0x0F) << 12) | (char32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    return 3;
  }
  out = (char32_t(b & 0x07) << 18) | (char32_t(s[1] & 0x3F) << 12) | (char32_t(s[2] & 0x3F) << 6) |
        (s[3] & 0x3F);
  return 4;
}

std::u32string decode_utf8_skipping_invalid(std::string_view text) {
  std::u32string out;
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    if (check_utf8(p + i, text.size() - i).valid_up_to == 0) {
      ++i;
      continue;
    }
    char32_t c = 0;
    i += decode_utf8_char(p + i, c);
    out.push_back(c);
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace vte_graphics
