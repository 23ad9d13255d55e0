// DCS and APC entry points of the terminal.
#include <spdlog/spdlog.h>

#include "graphics_protocols.hpp"

namespace marrowick_terminal {

void Term::dcs_hook(const vte_graphics::Params&, std::span<const std::uint8_t>, bool, char32_t) {}
void Term::dcs_put(std::uint8_t) {}
void Term::dcs_unhook() {}
void Term::apc_start() {}
void Term::apc_put(std::uint8_t) {}
void Term::apc_end() {}
void Term::graphics_attribute(std::uint16_t, std::uint16_t) {}
void Term::insert_graphic(graphics::GraphicData, std::optional<std::size_t>, graphics::GraphicSource, bool) {}

}  // namespace marrowick_terminal
