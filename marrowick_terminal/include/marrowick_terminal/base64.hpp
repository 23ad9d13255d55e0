#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace marrowick_terminal {

std::string base64_encode(std::span<const std::uint8_t> bytes);
// Standard alphabet, canonical padding required, no stray trailing bits.
std::optional<std::vector<std::uint8_t>> base64_decode(std::span<const std::uint8_t> text);

}  // namespace marrowick_terminal
