#pragma once
// RFC 3339 date-times: parsing with offsets into UTC instants, and writing
// UTC instants in the one form the control plane emits.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hy::control::text {

using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;

// "2024-05-01T12:00:00.5+02:00", "...Z"; the date-time separator may be "T",
// "t" or a space, "Z" may be lower case. Anything else gives nothing.
std::optional<Instant> parse_rfc3339(std::string_view text);

// "2025-03-01T09:30:00+00:00", with a fraction of 3, 6 or 9 digits only when
// the instant has one.
std::string format_rfc3339_utc(Instant t);

// Whole seconds from `from` to `to`, truncated toward zero.
std::int64_t whole_seconds_between(Instant from, Instant to);

Instant now_utc();

}  // namespace hy::control::text
