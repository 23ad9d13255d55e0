// The one-text errors of the conversions. A number that the domain cannot
// hold is named in the text exactly as it arrived, sign included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "result.hpp"

namespace korrin::contract {

// `prefix` followed by the number in decimal, e.g. "Invalid Direction: 7".
inline Error invalid_number(std::string_view prefix, std::int64_t n) {
    return Error::msg(std::string(prefix) + std::to_string(n));
}

// Wire numbers 1..count name the domain enumeration's values in order; 0
// (unspecified) and everything else is refused with `prefix` and the number.
template <class E>
Result<E> enum_from_position(std::int32_t n, std::int32_t count, std::string_view prefix) {
    if (n < 1 || n > count) return Err(invalid_number(prefix, n));
    return static_cast<E>(n - 1);
}

}  // namespace korrin::contract
