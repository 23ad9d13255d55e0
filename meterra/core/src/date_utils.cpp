#include "meterra/date_utils.hpp"

#include <cstdio>
#include <cstdlib>

#include <date/tz.h>

namespace meterra {

namespace {

constexpr std::int64_t MS_PER_DAY = 86'400'000;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int digits(std::string_view s, std::size_t pos, std::size_t n) {
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) v = v * 10 + (s[pos + i] - '0');
  return v;
}

bool all_digits(std::string_view s, std::size_t pos, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!is_digit(s[pos + i])) return false;
  return true;
}

// The zone the user runs in: TZ when it names a database zone, else the
// system's setting; UTC when neither can be determined.
const date::time_zone* local_zone() {
  static const date::time_zone* zone = [] () -> const date::time_zone* {
    try {
      if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string_view name(tz);
        if (name.front() == ':') name.remove_prefix(1);
        if (name == "UTC") return nullptr;
        if (auto* z = date::locate_zone(name)) return z;
      }
    } catch (const std::exception&) {
    }
    try {
      return date::current_zone();
    } catch (const std::exception&) {
      return nullptr;
    }
  }();
  return zone;
}

// The offset in seconds east of UTC in force at an instant.
std::int64_t offset_seconds_at(const TimeZone& zone, std::int64_t unix_seconds) {
  if (std::holds_alternative<UtcZone>(zone)) return 0;
  if (auto* fixed = std::get_if<FixedOffset>(&zone)) return std::int64_t(fixed->minutes) * 60;
  auto* tz = std::get<const date::time_zone*>(zone);
  if (!tz) return 0;
  auto info = tz->get_info(date::sys_seconds{std::chrono::seconds{unix_seconds}});
  return info.offset.count();
}

TimeZone resolve(const std::optional<TimeZone>& zone) {
  if (zone) return *zone;
  if (auto* z = local_zone()) return TimeZone{z};
  return TimeZone{UtcZone{}};
}

std::string format_ymd(const IsoDate& d) {
  char buf[32];
  if (d.year < 0) {
    std::snprintf(buf, sizeof buf, "-%04d-%02u-%02u", -d.year, unsigned(d.month), unsigned(d.day));
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", d.year, unsigned(d.month), unsigned(d.day));
  }
  return buf;
}

}  // namespace

bool is_leap_year(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::uint32_t days_in_month(std::int64_t year, std::uint32_t month) {
  static constexpr std::uint8_t lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap_year(year)) return 29;
  return lengths[month - 1];
}

std::optional<IsoDate> IsoDate::from_ymd(std::int32_t year, std::uint32_t month, std::uint32_t day) {
  if (month < 1 || month > 12) return std::nullopt;
  if (day < 1 || day > days_in_month(year, month)) return std::nullopt;
  return IsoDate{year, static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day)};
}

std::int64_t IsoDate::days_since_epoch() const {
  std::int64_t y = std::int64_t(year) - (month <= 2 ? 1 : 0);
  std::int64_t era = floor_div(y, 400);
  std::int64_t yoe = y - era * 400;
  std::int64_t mp = (month + 9) % 12;  // March is 0
  std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

IsoDate IsoDate::from_days_since_epoch(std::int64_t days) {
  std::int64_t z = days + 719468;
  std::int64_t era = floor_div(z, 146097);
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return IsoDate{static_cast<std::int32_t>(y), static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d)};
}

std::optional<std::int32_t> parse_timezone_offset(std::string_view text) {
  if (text == "Z") return 0;
  if (text.size() != 6) return std::nullopt;
  if (text[0] != '+' && text[0] != '-') return std::nullopt;
  if (!all_digits(text, 1, 2) || text[3] != ':' || !all_digits(text, 4, 2)) return std::nullopt;
  int hours = digits(text, 1, 2);
  int minutes = digits(text, 4, 2);
  if (hours > 23 || minutes > 59) return std::nullopt;
  int total = hours * 60 + minutes;
  return text[0] == '-' ? -total : total;
}

std::optional<TimestampMs> parse_ts_timestamp(std::string_view s) {
  std::size_t len = s.size();
  bool with_millis;
  if (len == 20 || len == 25) {
    if (s[19] != '+' && s[19] != '-' && s[19] != 'Z') return std::nullopt;
    with_millis = false;
  } else if (len == 24 || len == 29) {
    if (s[19] != '.' || !all_digits(s, 20, 3)) return std::nullopt;
    with_millis = true;
  } else {
    return std::nullopt;
  }
  if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') return std::nullopt;
  if (!all_digits(s, 0, 4) || !all_digits(s, 5, 2) || !all_digits(s, 8, 2) || !all_digits(s, 11, 2) ||
      !all_digits(s, 14, 2) || !all_digits(s, 17, 2))
    return std::nullopt;
  int hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  auto offset = parse_timezone_offset(s.substr(with_millis ? 23 : 19));
  if (!offset) return std::nullopt;
  auto date = IsoDate::from_ymd(digits(s, 0, 4), digits(s, 5, 2), digits(s, 8, 2));
  if (!date) return std::nullopt;
  std::int64_t millis = with_millis ? digits(s, 20, 3) : 0;
  std::int64_t result = 0;
  if (__builtin_mul_overflow(date->days_since_epoch(), MS_PER_DAY, &result)) return std::nullopt;
  std::int64_t parts[] = {std::int64_t(hour) * 3'600'000, std::int64_t(minute) * 60'000,
                          std::int64_t(second) * 1000, millis, -std::int64_t(*offset) * 60'000};
  for (std::int64_t p : parts)
    if (__builtin_add_overflow(result, p, &result)) return std::nullopt;
  return result;
}

std::string format_rfc3339_millis(TimestampMs ms) {
  std::int64_t days = floor_div(ms, MS_PER_DAY);
  std::int64_t in_day = ms - days * MS_PER_DAY;
  IsoDate d = IsoDate::from_days_since_epoch(days);
  char buf[64];
  unsigned h = unsigned(in_day / 3'600'000), m = unsigned(in_day / 60'000 % 60),
           sec = unsigned(in_day / 1000 % 60), milli = unsigned(in_day % 1000);
  std::snprintf(buf, sizeof buf, "%sT%02u:%02u:%02u.%03uZ", format_ymd(d).c_str(), h, m, sec, milli);
  return buf;
}

std::string format_date_tz(TimestampMs ms, const std::optional<TimeZone>& zone) {
  if (ms < MIN_ZONED_MS || ms > MAX_ZONED_MS) {
    return format_ymd(IsoDate::from_days_since_epoch(floor_div(ms, MS_PER_DAY)));
  }
  std::int64_t seconds = floor_div(ms, 1000);
  std::int64_t local = seconds + offset_seconds_at(resolve(zone), seconds);
  return format_ymd(IsoDate::from_days_since_epoch(floor_div(local, 86'400)));
}

std::optional<TimeZone> parse_tz(const std::optional<std::string_view>& name) {
  if (!name) return std::nullopt;
  if (*name == "UTC") return TimeZone{UtcZone{}};
  if (*name == "local") return std::nullopt;
  try {
    if (auto* z = date::locate_zone(*name)) return TimeZone{z};
  } catch (const std::exception&) {
    // An unknown name falls back to the local zone.
  }
  return std::nullopt;
}

std::optional<IsoDate> parse_compact_date(std::string_view text) {
  if (text.size() != 8 || !all_digits(text, 0, 8)) return std::nullopt;
  return IsoDate::from_ymd(digits(text, 0, 4), digits(text, 4, 2), digits(text, 6, 2));
}

std::optional<TimestampMs> start_of_day_ms(IsoDate d, const std::optional<TimeZone>& zone) {
  if (d.year < -9999 || d.year > 9999) return std::nullopt;
  if (!IsoDate::from_ymd(d.year, d.month, d.day)) return std::nullopt;
  std::int64_t local_seconds = d.days_since_epoch() * 86'400;
  TimeZone z = resolve(zone);
  std::int64_t offset = 0;
  if (auto* fixed = std::get_if<FixedOffset>(&z)) {
    offset = std::int64_t(fixed->minutes) * 60;
  } else if (auto* tzp = std::get_if<const date::time_zone*>(&z); tzp && *tzp) {
    // In a gap or a fold, the offset in force before the transition.
    auto info = (*tzp)->get_info(date::local_seconds{std::chrono::seconds{local_seconds}});
    offset = info.first.offset.count();
  }
  std::int64_t ms = (local_seconds - offset) * 1000;
  if (ms < MIN_ZONED_MS || ms > MAX_ZONED_MS) return std::nullopt;
  return ms;
}

std::pair<std::optional<TimestampMs>, std::optional<TimestampMs>> date_range_bounds_ms(
    const std::optional<std::string_view>& since, const std::optional<std::string_view>& until,
    const std::optional<TimeZone>& zone) {
  std::optional<TimestampMs> lower, upper;
  if (since) {
    if (auto d = parse_compact_date(*since)) lower = start_of_day_ms(*d, zone);
  }
  if (until) {
    if (auto d = parse_compact_date(*until)) {
      upper = start_of_day_ms(IsoDate::from_days_since_epoch(d->days_since_epoch() + 1), zone);
    }
  }
  return {lower, upper};
}

}  // namespace meterra
