#include "marrowick_config/color.hpp"

#include <cstdio>

namespace marrowick_config {

namespace {
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<Rgb> rgb_from_str(std::string_view text) {
  std::string_view digits;
  if (text.size() == 8 && text.substr(0, 2) == "0x") {
    digits = text.substr(2);
  } else if (text.size() == 7 && text[0] == '#') {
    digits = text.substr(1);
  } else {
    return std::nullopt;
  }
  // A leading "+" is part of how a hexadecimal number may be written.
  std::size_t i = 0;
  if (digits[0] == '+') i = 1;
  std::uint32_t value = 0;
  for (; i < digits.size(); ++i) {
    int d = hex_digit(digits[i]);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return Rgb{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
             static_cast<std::uint8_t>(value)};
}

std::string rgb_text(Rgb c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

std::string cell_rgb_text(const CellRgb& c) {
  switch (c.kind) {
    case CellRgb::Kind::CellForeground: return "CellForeground";
    case CellRgb::Kind::CellBackground: return "CellBackground";
    case CellRgb::Kind::Rgb: return rgb_text(c.rgb);
  }
  return {};
}

EightColors derived_dim(const EightColors& normal) {
  EightColors out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = normal[i] * 0.66f;
  return out;
}

}  // namespace marrowick_config
