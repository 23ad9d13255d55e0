// Kitty graphics commands arriving as APC strings.
#include "graphics_protocols.hpp"

namespace marrowick_terminal {

void Term::apc_start() { protocols_->kitty.apc.start(); }
void Term::apc_put(std::uint8_t byte) { protocols_->kitty.apc.put(byte); }
void Term::apc_end() {}

}  // namespace marrowick_terminal
