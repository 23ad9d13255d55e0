#pragma once

#include <memory>
#include <optional>

#include "marrowick_terminal/kitty.hpp"
#include "marrowick_terminal/sixel.hpp"
#include "marrowick_terminal/term.hpp"

namespace marrowick_terminal {

struct Term::GraphicsProtocols {
  std::optional<graphics::sixel::Parser> sixel_parser;
  graphics::kitty::KittyState kitty;
};

}  // namespace marrowick_terminal
