#pragma once

#include "marrowick_terminal/term.hpp"

namespace marrowick_terminal {

struct Term::GraphicsProtocols {};

}  // namespace marrowick_terminal
