// Bold, coloured text for terminal output: SGR before, a reset after.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/style.hpp"

namespace korrin::ui {

std::string paint_bold(std::string_view text, const std::optional<PaletteColor>& color);
// The SGR text that sets a foreground (or background) colour.
std::string sgr_color(const PaletteColor& color, bool background);

}  // namespace korrin::ui
