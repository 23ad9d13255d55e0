// Colours and styled UI elements in KDL.
#pragma once

#include <string>
#include <string_view>

#include "data/style.hpp"
#include "input/config_error.hpp"
#include "kdl/document.hpp"

namespace korrin {

// Reads the colour named `name` among the children of `holder`: three
// integers, one integer, or one "#rgb"/"#rrggbb" string.
ConfigResult<PaletteColor> palette_color_from_kdl(std::string_view name, const hy::kdl::Node& holder);
hy::kdl::Node palette_color_to_kdl(const PaletteColor& color, std::string name);
hy::kdl::Node style_declaration_to_kdl(const StyleDeclaration& style, std::string name);

// The error positioned at a node of the document.
ConfigError kdl_error_at(std::string message, const hy::kdl::Node& node);
ConfigError kdl_error_at(std::string message, const hy::kdl::Span& span);

}  // namespace korrin
