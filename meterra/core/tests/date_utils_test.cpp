#include <gtest/gtest.h>

#include "meterra/date_utils.hpp"

namespace meterra {
namespace {

TEST(ParseTimestamp, AcceptsTheFourShapesOnly) {
  struct Case {
    const char* text;
    std::optional<TimestampMs> expected;
  };
  const Case cases[] = {
      {"2025-03-01T12:00:00Z", 1'740'830'400'000},
      {"2025-03-01T12:00:00.250+02:00", 1'740'823'200'250},
      {"2025-03-01T12:00:00.250Z", 1'740'830'400'250},
      {"2025-03-01T12:00:00-01:30", 1'740'830'400'000 + 90 * 60'000},
      {"1969-12-31T23:59:59.999Z", -1},
      {"2025-03-01T12:00:00.25Z", std::nullopt},
      {"2025-03-01T12:00:00", std::nullopt},
      {"2025-03-01T12:00:60Z", std::nullopt},
      {"2025-03-01T24:00:00Z", std::nullopt},
      {"2025-03-01T12:00:00+24:00", std::nullopt},
      {"2025-03-01T12:00:00+02:60", std::nullopt},
      {"2025-02-29T12:00:00Z", std::nullopt},
      {"2024-02-29T00:00:00Z", 1'709'164'800'000},
      {"2025-03-01t12:00:00Z", std::nullopt},
      {"2025-03-01T12:00:00z", std::nullopt},
      {"2025-03-01 12:00:00Z", std::nullopt},
      {"2025-03-01T12:00:00+0200", std::nullopt},
      {"2025-13-01T12:00:00Z", std::nullopt},
      {"20a5-03-01T12:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ts_timestamp(c.text), c.expected) << c.text;
}

TEST(IsoDateTest, DaysSinceEpochRoundTripsAcrossEras) {
  EXPECT_EQ(IsoDate::from_ymd(1970, 1, 1)->days_since_epoch(), 0);
  EXPECT_EQ(IsoDate::from_ymd(1969, 12, 31)->days_since_epoch(), -1);
  EXPECT_EQ(IsoDate::from_ymd(2000, 3, 1)->days_since_epoch(), 11017);
  EXPECT_FALSE(IsoDate::from_ymd(1900, 2, 29));
  EXPECT_TRUE(IsoDate::from_ymd(2000, 2, 29));
  for (std::int64_t days : {-1'000'000LL, -719'468LL, -1LL, 0LL, 59LL, 10'957LL, 2'932'896LL}) {
    IsoDate d = IsoDate::from_days_since_epoch(days);
    EXPECT_EQ(d.days_since_epoch(), days);
  }
}

TEST(FormatRfc3339, WritesUtcWithMillis) {
  EXPECT_EQ(format_rfc3339_millis(-1), "1969-12-31T23:59:59.999Z");
  EXPECT_EQ(format_rfc3339_millis(1'740'823'200'250), "2025-03-01T10:00:00.250Z");
  EXPECT_EQ(format_rfc3339_millis(0), "1970-01-01T00:00:00.000Z");
}

TEST(FormatDateTz, DayDependsOnZone) {
  EXPECT_EQ(format_date_tz(0, TimeZone{UtcZone{}}), "1970-01-01");
  EXPECT_EQ(format_date_tz(0, TimeZone{FixedOffset{-300}}), "1969-12-31");
  auto warsaw = parse_tz("Europe/Warsaw");
  ASSERT_TRUE(warsaw);
  // 23:30 UTC on 2025-07-01 is already the next day in summer time (+02:00).
  EXPECT_EQ(format_date_tz(1'751'412'600'000, warsaw), "2025-07-02");
  // Beyond the zone library's range the day is taken in UTC.
  EXPECT_EQ(format_date_tz(MAX_ZONED_MS + 1, warsaw), "9999-12-30");
}

TEST(ParseTz, NamesAndShortcuts) {
  EXPECT_FALSE(parse_tz(std::nullopt));
  EXPECT_EQ(parse_tz("UTC"), TimeZone{UtcZone{}});
  EXPECT_FALSE(parse_tz("local"));
  EXPECT_FALSE(parse_tz("Mars/Base"));
  auto warsaw = parse_tz("Europe/Warsaw");
  ASSERT_TRUE(warsaw);
  EXPECT_TRUE(std::holds_alternative<const date::time_zone*>(*warsaw));
  // Lower-case utc is a database name, not the shortcut.
  auto lower = parse_tz("utc");
  EXPECT_TRUE(!lower || std::holds_alternative<const date::time_zone*>(*lower));
}

TEST(CompactDate, EightDigitsOfAValidDate) {
  EXPECT_EQ(parse_compact_date("20250131"), IsoDate::from_ymd(2025, 1, 31));
  for (const char* bad : {"20250230", "2025013", "202501311", "2025-01-3", "20251301", "20250100"})
    EXPECT_FALSE(parse_compact_date(bad)) << bad;
}

TEST(DateRange, BoundsAreHalfOpenDays) {
  auto utc = std::optional<TimeZone>(UtcZone{});
  auto [lo, hi] = date_range_bounds_ms("20250101", "20250131", utc);
  EXPECT_EQ(lo, 1'735'689'600'000);
  EXPECT_EQ(hi, 1'738'368'000'000);

  auto [lo2, hi2] = date_range_bounds_ms(std::nullopt, "99991231", utc);
  EXPECT_FALSE(lo2);
  EXPECT_FALSE(hi2);

  auto [lo3, hi3] = date_range_bounds_ms("20250230", "20250230", utc);
  EXPECT_FALSE(lo3);
  EXPECT_FALSE(hi3);
}

TEST(StartOfDay, GapsAndFoldsUseTheOffsetBeforeTheTransition) {
  // Sao Paulo moved its clocks from 00:00 to 01:00 on 2018-11-04 (offset
  // -03:00 before); midnight did not exist, so the day starts at 03:00 UTC.
  auto sao_paulo = parse_tz("America/Sao_Paulo");
  ASSERT_TRUE(sao_paulo);
  auto start = start_of_day_ms(*IsoDate::from_ymd(2018, 11, 4), sao_paulo);
  EXPECT_EQ(start, 1'541'289'600'000 + 3 * 3'600'000);
  // Havana turned its clocks back from 01:00 to 00:00 on 2018-11-04
  // (offset -04:00 before), so midnight occurred twice: the earlier counts.
  auto havana = parse_tz("America/Havana");
  ASSERT_TRUE(havana);
  auto fold = start_of_day_ms(*IsoDate::from_ymd(2018, 11, 4), havana);
  EXPECT_EQ(fold, 1'541'289'600'000 + 4 * 3'600'000);
  EXPECT_FALSE(start_of_day_ms(IsoDate{10000, 1, 1}, TimeZone{UtcZone{}}));
}

}  // namespace
}  // namespace meterra
