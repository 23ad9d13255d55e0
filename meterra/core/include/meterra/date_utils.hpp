#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace date {
class time_zone;
}

namespace meterra {

// Milliseconds since 1970-01-01T00:00:00Z; negative before it.
using TimestampMs = std::int64_t;

struct IsoDate {
  std::int32_t year = 1970;
  std::uint8_t month = 1;
  std::uint8_t day = 1;

  static std::optional<IsoDate> from_ymd(std::int32_t year, std::uint32_t month, std::uint32_t day);
  static IsoDate from_days_since_epoch(std::int64_t days);
  std::int64_t days_since_epoch() const;
  bool operator==(const IsoDate&) const = default;
};

// A time zone: UTC, a fixed offset east of UTC in minutes, or a zone of
// the system's IANA database. An absent zone means the local zone.
struct UtcZone {
  bool operator==(const UtcZone&) const = default;
};
struct FixedOffset {
  std::int32_t minutes = 0;
  bool operator==(const FixedOffset&) const = default;
};
using TimeZone = std::variant<UtcZone, FixedOffset, const date::time_zone*>;

inline constexpr TimestampMs MIN_ZONED_MS = -377'705'023'201'000;
inline constexpr TimestampMs MAX_ZONED_MS = 253'402'207'199'999;

bool is_leap_year(std::int64_t year);
std::uint32_t days_in_month(std::int64_t year, std::uint32_t month);

std::optional<TimestampMs> parse_ts_timestamp(std::string_view text);
std::optional<std::int32_t> parse_timezone_offset(std::string_view text);
std::string format_rfc3339_millis(TimestampMs ms);
std::string format_date_tz(TimestampMs ms, const std::optional<TimeZone>& zone);
std::optional<TimeZone> parse_tz(const std::optional<std::string_view>& name);
std::optional<IsoDate> parse_compact_date(std::string_view text);
std::optional<TimestampMs> start_of_day_ms(IsoDate date, const std::optional<TimeZone>& zone);
std::pair<std::optional<TimestampMs>, std::optional<TimestampMs>> date_range_bounds_ms(
    const std::optional<std::string_view>& since, const std::optional<std::string_view>& until,
    const std::optional<TimeZone>& zone);

}  // namespace meterra
