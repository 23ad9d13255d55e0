#include <gtest/gtest.h>

#include "text/rfc3339.hpp"
#include "text/unicode.hpp"

using namespace hy::control::text;
using namespace std::chrono;

TEST(Rfc3339, ParsesOffsetsAsInstants) {
    auto a = parse_rfc3339("2024-05-01T12:00:00+02:00");
    auto b = parse_rfc3339("2024-05-01T10:00:00Z");
    auto c = parse_rfc3339("2024-05-01t10:00:00.000000001z");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(*c - *b, nanoseconds{1});
}

TEST(Rfc3339, RefusesWhatIsNoDateTime) {
    for (const char* bad : {"", "yesterday", "2024-05-01", "2024-05-01T10:00:00", "2024-02-30T10:00:00Z",
                            "2024-05-01T24:00:00Z", "2024-05-01T10:00:00+0200", " 2024-05-01T10:00:00Z",
                            "2024-05-01T10:00:00.Z", "2024-05-01T10:00:00Zx"}) {
        EXPECT_FALSE(parse_rfc3339(bad).has_value()) << bad;
    }
}

TEST(Rfc3339, WritesUtcWithFractionOnlyWhenThereIsOne) {
    auto t = *parse_rfc3339("2025-03-01T10:30:00+01:00");
    EXPECT_EQ(format_rfc3339_utc(t), "2025-03-01T09:30:00+00:00");
    EXPECT_EQ(format_rfc3339_utc(t + milliseconds{250}), "2025-03-01T09:30:00.250+00:00");
    EXPECT_EQ(format_rfc3339_utc(t + microseconds{1}), "2025-03-01T09:30:00.000001+00:00");
    EXPECT_EQ(format_rfc3339_utc(t + nanoseconds{7}), "2025-03-01T09:30:00.000000007+00:00");
}

TEST(Unicode, TrimsUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(trim("\xE2\x80\x83 a b\n\xC2\xA0"), "a b");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");  // zero-width space is no white space
}

TEST(Unicode, LowerCasesBeyondAscii) {
    EXPECT_EQ(to_lower("\xC5\xBB\xC3\x93\xC5\x81W"), "\xC5\xBC\xC3\xB3\xC5\x82w");
    EXPECT_EQ(to_lower("NEEDS_Attention"), "needs_attention");
}
