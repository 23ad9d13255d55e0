#include "ui/paint.hpp"

namespace korrin::ui {

std::string sgr_color(const PaletteColor& c, bool background) {
  const char* lead = background ? "\x1b[48;" : "\x1b[38;";
  if (c.kind == PaletteColor::Kind::Rgb) {
    return std::string(lead) + "2;" + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" + std::to_string(c.b) +
           "m";
  }
  return std::string(lead) + "5;" + std::to_string(c.index) + "m";
}

std::string paint_bold(std::string_view text, const std::optional<PaletteColor>& color) {
  std::string out = "\x1b[1m";
  if (color) out += sgr_color(*color, false);
  out += text;
  out += "\x1b[0m";
  return out;
}

}  // namespace korrin::ui
