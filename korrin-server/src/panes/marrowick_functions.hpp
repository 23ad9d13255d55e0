// Colour specifications and small text helpers of the terminal dialect.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "panes/terminal_character.hpp"

namespace korrin::panes {

// "#rgb" style: the digits after the "#".
std::optional<AnsiCode> parse_legacy_color(std::string_view s);
// "rgb:r/g/b" style: the text after "rgb:".
std::optional<AnsiCode> parse_rgb_color(std::string_view s);
// "rgb:rrrr/gggg/bbbb" for a colour reply.
std::string osc_color_reply_body(uint8_t r, uint8_t g, uint8_t b);
std::optional<std::string> parse_osc7_path(std::string_view bytes);
std::optional<std::string> decode_base64(std::string_view text);
bool is_valid_utf8(std::string_view s);
// Invalid sequences become U+FFFD.
std::string lossy_utf8(std::string_view s);

}  // namespace korrin::panes
