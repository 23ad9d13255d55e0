#include "vte_graphics/color.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace vte_graphics::ansi {
namespace {

double linear(std::uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const Rgb& c) { return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b); }

int hex_value(std::uint8_t b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  return -1;
}

// A hexadecimal number with an optional leading '+'; fails on overflow.
std::optional<std::uint64_t> parse_hex(std::span<const std::uint8_t> s) {
  if (!s.empty() && s[0] == '+') s = s.subspan(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (std::uint8_t b : s) {
    const int d = hex_value(b);
    if (d < 0) return std::nullopt;
    if (v > (UINT64_MAX >> 4)) return std::nullopt;
    v = (v << 4) | static_cast<std::uint64_t>(d);
  }
  return v;
}

std::optional<std::uint8_t> parse_hash_part(std::span<const std::uint8_t> part) {
  const auto v = parse_hex(part);
  if (!v) return std::nullopt;
  const std::size_t digits = part.size();
  const std::size_t shift = 4 * (digits > 1 ? digits - 1 : 0);
  if (shift >= 64) return std::nullopt;
  return static_cast<std::uint8_t>((*v * 16) >> shift);
}

std::optional<std::uint8_t> parse_rgb_part(std::span<const std::uint8_t> part) {
  if (part.empty() || part.size() > 4) return std::nullopt;
  const auto v = parse_hex(part);
  if (!v) return std::nullopt;
  const std::uint64_t max = (std::uint64_t(1) << (4 * part.size())) - 1;
  return static_cast<std::uint8_t>(255 * *v / max);
}

constexpr std::array<std::string_view, 16> LOW_NAMES = {
    "Black", "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "White",
    "BrightBlack", "BrightRed", "BrightGreen", "BrightYellow", "BrightBlue", "BrightMagenta", "BrightCyan",
    "BrightWhite"};
constexpr std::array<std::string_view, 13> HIGH_NAMES = {
    "Foreground", "Background", "Cursor", "DimBlack", "DimRed", "DimGreen", "DimYellow",
    "DimBlue", "DimMagenta", "DimCyan", "DimWhite", "BrightForeground", "DimForeground"};

}  // namespace

std::string_view named_color_name(NamedColor c) {
  const auto v = static_cast<std::uint16_t>(c);
  if (v < 16) return LOW_NAMES[v];
  if (v >= 256 && v < 256 + HIGH_NAMES.size()) return HIGH_NAMES[v - 256];
  return "Unknown";
}

double Rgb::contrast(const Rgb& other) const {
  const double a = luminance(*this);
  const double b = luminance(other);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

Rgb Rgb::operator*(float factor) const {
  auto scale = [factor](std::uint8_t c) {
    const float v = std::clamp(factor * static_cast<float>(c), 0.0f, 255.0f);
    return static_cast<std::uint8_t>(v);
  };
  const Rgb out{scale(r), scale(g), scale(b)};
  spdlog::trace("Scaling RGB by {} from {} to {}", factor, debug(), out.debug());
  return out;
}

std::string Rgb::debug() const { return fmt::format("Rgb {{ r: {}, g: {}, b: {} }}", r, g, b); }

std::string Color::to_json() const {
  switch (kind) {
    case Kind::Named: return fmt::format("{{\"Named\":\"{}\"}}", named_color_name(named));
    case Kind::Spec: return fmt::format("{{\"Spec\":{{\"r\":{},\"g\":{},\"b\":{}}}}}", rgb.r, rgb.g, rgb.b);
    case Kind::Indexed: return fmt::format("{{\"Indexed\":{}}}", index);
  }
  return "null";
}

std::string Color::debug() const {
  switch (kind) {
    case Kind::Named: return fmt::format("Named({})", named_color_name(named));
    case Kind::Spec: return fmt::format("Spec({})", rgb.debug());
    case Kind::Indexed: return fmt::format("Indexed({})", index);
  }
  return "";
}

std::optional<Rgb> xparse_color(std::span<const std::uint8_t> s) {
  if (!s.empty() && s[0] == '#') {
    const auto rest = s.subspan(1);
    const std::size_t n = rest.size() / 3;
    const auto r = parse_hash_part(rest.subspan(0, n));
    const auto g = parse_hash_part(rest.subspan(n, n));
    const auto b = parse_hash_part(rest.subspan(2 * n));
    if (!r || !g || !b) return std::nullopt;
    return Rgb{*r, *g, *b};
  }
  static constexpr std::string_view PREFIX = "rgb:";
  if (s.size() >= PREFIX.size() && std::equal(PREFIX.begin(), PREFIX.end(), s.begin())) {
    // Each part is restricted to hex digits and '+', so plain ASCII is all
    // that can pass; anything else fails below.
    const auto rest = s.subspan(PREFIX.size());
    std::array<std::span<const std::uint8_t>, 3> parts;
    std::size_t count = 0, start = 0;
    for (std::size_t i = 0; i <= rest.size(); ++i) {
      if (i == rest.size() || rest[i] == '/') {
        if (count == 3) return std::nullopt;
        parts[count++] = rest.subspan(start, i - start);
        start = i + 1;
      }
    }
    if (count != 3) return std::nullopt;
    const auto r = parse_rgb_part(parts[0]);
    const auto g = parse_rgb_part(parts[1]);
    const auto b = parse_rgb_part(parts[2]);
    if (!r || !g || !b) return std::nullopt;
    return Rgb{*r, *g, *b};
  }
  return std::nullopt;
}

}  // namespace vte_graphics::ansi
