// Reading numbers from text with the standard messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace korrin {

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

}  // namespace korrin
