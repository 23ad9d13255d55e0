#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace meterra {

// LOG_LEVEL read on each call: 0 silences the progress line and warnings,
// above 3 turns on diagnostic lines; unset or unreadable gives no level.
std::optional<std::uint8_t> log_level();

// "+7" and "7" read as 7; anything but 0..255 in decimal is absent.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

}  // namespace meterra
