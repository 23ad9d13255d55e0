// Small text helpers shared by the readers: ASCII case folding, strict
// unsigned number reading with the standard messages, UTF-8 checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "input/utf8_check.hpp"
#include "result.hpp"

namespace korrin {

std::string ascii_lower(std::string_view s);

// Reads an unsigned decimal number: one optional leading "+", digits only.
// Fails with "cannot parse integer from empty string", "invalid digit found
// in string" or "number too large to fit in target type".
Result<std::uint64_t, std::string> parse_unsigned(std::string_view s, std::uint64_t max);
// The same for a signed number (one optional sign); "number too small to fit
// in target type" below `min`.
Result<std::int64_t, std::string> parse_signed(std::string_view s, std::int64_t min, std::int64_t max);

inline std::optional<std::uint64_t> parse_unsigned_strict(std::string_view s, std::uint64_t max) {
    auto r = parse_unsigned(s, max);
    if (!r) return std::nullopt;
    return *r;
}

// The scalar value when `s` is exactly one valid UTF-8 character.
std::optional<char32_t> single_scalar(std::string_view s);
// Decodes valid UTF-8 into scalar values (invalid bytes become U+FFFD).
std::u32string utf8_decode(std::string_view s);

// UTF-8 encoding of one scalar value.
std::string utf8_encode(char32_t c);

// The text in quotes with the usual escapes (debug form of a text).
std::string debug_quote(std::string_view s);

}  // namespace korrin
