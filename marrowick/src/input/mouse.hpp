#pragma once

#include <string>

#include "marrowick_config/key.hpp"
#include "marrowick_terminal/term.hpp"

namespace marrowick::input {

// One mouse report for a button code (0 left, 1 middle, 2 right, 32+ motion,
// 64/65 wheel) at a viewport cell; empty when it cannot be encoded.
std::string mouse_report(std::uint8_t code, bool pressed, std::size_t column, std::size_t line,
                         marrowick_config::Mods mods, marrowick_terminal::TermMode mode);

// Text for pasting: bracketed (escape characters removed) or with line
// breaks turned into carriage returns.
std::string paste_bytes(const std::string& text, bool bracketed);

// A dropped file path made safe to paste: control characters become spaces.
std::string dropped_path_text(const std::string& path);

}  // namespace marrowick::input
