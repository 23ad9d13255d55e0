#include "panes/marrowick_functions.hpp"

#include <utf8proc.h>

namespace korrin::panes {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A hexadecimal number with an optional leading "+"; digits counted.
std::optional<std::pair<uint64_t, size_t>> parse_hex(std::string_view s, size_t max_digits) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s.size() > max_digits) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    int d = hex_value(c);
    if (d < 0) return std::nullopt;
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  return std::pair{v, s.size()};
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0 || cp < 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

std::string lossy_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0 || cp < 0) {
      append_utf8(out, 0xFFFD);
      // Skip the bad lead byte and any continuation bytes after it.
      ++p;
      --left;
      while (left > 0 && (*p & 0xC0) == 0x80) {
        ++p;
        --left;
      }
      continue;
    }
    append_utf8(out, static_cast<char32_t>(cp));
    p += n;
    left -= n;
  }
  return out;
}

std::optional<AnsiCode> parse_legacy_color(std::string_view s) {
  if (!is_valid_utf8(s)) return std::nullopt;
  const size_t k = s.size() / 3;
  std::string_view parts[3] = {s.substr(0, k), s.substr(k, k), s.substr(2 * k)};
  uint8_t channel[3];
  for (int i = 0; i < 3; ++i) {
    auto hex = parse_hex(parts[i], 16);
    if (!hex) return std::nullopt;
    auto [v, m] = *hex;
    // (v * 16) >> 4(m - 1), kept to 8 bits.
    const unsigned __int128 wide = static_cast<unsigned __int128>(v) * 16;
    channel[i] = static_cast<uint8_t>(wide >> (4 * (m - 1)));
  }
  return AnsiCode::rgb(channel[0], channel[1], channel[2]);
}

std::optional<AnsiCode> parse_rgb_color(std::string_view s) {
  if (!is_valid_utf8(s)) return std::nullopt;
  uint8_t channel[3];
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    size_t slash = s.find('/', start);
    if ((i < 2) != (slash != std::string_view::npos)) return std::nullopt;
    std::string_view part = s.substr(start, i < 2 ? slash - start : std::string_view::npos);
    auto hex = parse_hex(part, 4);
    if (!hex) return std::nullopt;
    auto [v, m] = *hex;
    const uint64_t max = (uint64_t{1} << (4 * m)) - 1;
    channel[i] = static_cast<uint8_t>(v * 255 / max);
    start = slash + 1;
  }
  return AnsiCode::rgb(channel[0], channel[1], channel[2]);
}

std::string osc_color_reply_body(uint8_t r, uint8_t g, uint8_t b) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "rgb:%04x/%04x/%04x", r * 257u, g * 257u, b * 257u);
  return buf;
}

std::optional<std::string> parse_osc7_path(std::string_view bytes) {
  if (!is_valid_utf8(bytes) || bytes.size() < 7 || bytes.substr(0, 7) != "file://") return std::nullopt;
  std::string_view rest = bytes.substr(7);
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  rest = rest.substr(slash);
  std::string out;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      out += rest[i];
      continue;
    }
    if (i + 2 >= rest.size()) return std::nullopt;
    int hi = hex_value(rest[i + 1]);
    int lo = hex_value(rest[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  if (!is_valid_utf8(out)) return std::nullopt;
  return out;
}

std::optional<std::string> decode_base64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + static_cast<size_t>(k)];
      if (c == '=') {
        // Padding only at the very end, and only in the last two places.
        if (i + 4 != text.size() || k < 2) return std::nullopt;
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad) return std::nullopt;
      v[k] = value(c);
      if (v[k] < 0) return std::nullopt;
    }
    uint32_t triple = (static_cast<uint32_t>(v[0]) << 18) | (static_cast<uint32_t>(v[1]) << 12) |
                      (static_cast<uint32_t>(v[2]) << 6) | static_cast<uint32_t>(v[3]);
    out += static_cast<char>((triple >> 16) & 0xFF);
    if (pad < 2) out += static_cast<char>((triple >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(triple & 0xFF);
  }
  return out;
}

}  // namespace korrin::panes
