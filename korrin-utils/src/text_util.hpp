// Small text helpers shared by the readers: ASCII case folding and UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "input/utf8_check.hpp"


namespace korrin {

std::string ascii_lower(std::string_view s);

// The scalar value when `s` is exactly one valid UTF-8 character.
std::optional<char32_t> single_scalar(std::string_view s);
// Decodes valid UTF-8 into scalar values (invalid bytes become U+FFFD).
std::u32string utf8_decode(std::string_view s);

// The bytes as UTF-8 text, every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view s);

// UTF-8 encoding of one scalar value.
std::string utf8_encode(char32_t c);

// The text in quotes with the usual escapes (debug form of a text).
std::string debug_quote(std::string_view s);

}  // namespace korrin
