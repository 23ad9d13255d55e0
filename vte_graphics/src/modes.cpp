#include <array>
#include <string>

#include <fmt/format.h>

#include "vte_graphics/ansi.hpp"

namespace vte_graphics::ansi {

PrivateMode PrivateMode::from_raw(std::uint16_t n) {
  static constexpr std::array<std::uint16_t, 17> NAMED = {1,    3,    6,    7,    12,   25,   1000, 1002, 1003,
                                                          1004, 1005, 1006, 1007, 1042, 1049, 2004, 2026};
  for (std::uint16_t v : NAMED) {
    if (v == n) return {n, true};
  }
  return {n, false};
}

std::string PrivateMode::debug() const {
  return named ? fmt::format("Named({})", number) : fmt::format("Unknown({})", number);
}

std::string keyboard_modes_text(KeyboardModes m) {
  static constexpr std::array<std::string_view, 5> NAMES = {
      "DISAMBIGUATE_ESC_CODES", "REPORT_EVENT_TYPES", "REPORT_ALTERNATE_KEYS", "REPORT_ALL_KEYS_AS_ESC",
      "REPORT_ASSOCIATED_TEXT"};
  std::string out;
  for (std::size_t i = 0; i < NAMES.size(); ++i) {
    if (m & (1u << i)) {
      if (!out.empty()) out += " | ";
      out += NAMES[i];
    }
  }
  const unsigned rest = m & ~0x1Fu;
  if (rest) {
    if (!out.empty()) out += " | ";
    out += fmt::format("0x{:x}", rest);
  }
  return out;
}

std::string Attr::debug() const {
  static constexpr std::array<std::string_view, 25> NAMES = {
      "Reset", "Bold", "Dim", "Italic", "Underline", "DoubleUnderline", "Undercurl", "DottedUnderline",
      "DashedUnderline", "BlinkSlow", "BlinkFast", "Reverse", "Hidden", "Strike", "CancelBold",
      "CancelBoldDim", "CancelItalic", "CancelUnderline", "CancelBlink", "CancelReverse", "CancelHidden",
      "CancelStrike", "Foreground", "Background", "UnderlineColor"};
  std::string out(NAMES[static_cast<std::size_t>(kind)]);
  if (kind == AttrKind::Foreground || kind == AttrKind::Background || kind == AttrKind::UnderlineColor) {
    out += "(" + (color ? color->debug() : std::string("None")) + ")";
  }
  return out;
}

}  // namespace vte_graphics::ansi
