#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kdl/value.hpp"

namespace hy::kdl {
namespace {

TEST(KdlNumber, ParseNormalisesLiterals) {
    struct Case {
        const char* in;
        const char* literal;  // nullptr: refused
    };
    const Case cases[] = {
        {"0", "0"},           {"+15", "15"},         {"-1_000", "-1000"},   {"007", "7"},
        {"0x01", "0x1"},      {"0xAB_cd", "0xabcd"}, {"0o0_7", "0o7"},      {"-0b0010", "-0b10"},
        {"1.0e10", "1.0E+10"}, {"1e-0_5", "1E-5"},   {"1_1.0", "11.0"},     {"1.23E+1000", "1.23E+1000"},
        {"1.", nullptr},      {".5", nullptr},       {"1.0.0", nullptr},    {"1._7", nullptr},
        {"1.0_2", nullptr},   {"0x", nullptr},       {"0x_1", nullptr},     {"0b2", nullptr},
        {"0o8", nullptr},     {"1e", nullptr},       {"1ee1", nullptr},     {"-", nullptr},
        {"_1", nullptr},      {"1a", nullptr},
    };
    for (const auto& c : cases) {
        const auto n = Number::parse(c.in);
        if (c.literal == nullptr) {
            EXPECT_FALSE(n.has_value()) << c.in;
        } else {
            ASSERT_TRUE(n.has_value()) << c.in;
            EXPECT_EQ(n->literal(), c.literal) << c.in;
        }
    }
}

TEST(KdlNumber, CheckedConversions) {
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(Number::parse("-9223372036854775808")->as_i64(), min);
    EXPECT_EQ(Number::parse("9223372036854775807")->as_i64(), max);
    EXPECT_FALSE(Number::parse("9223372036854775808")->as_i64());
    EXPECT_EQ(Number::parse("9223372036854775808")->as_u64(), 9223372036854775808ull);
    EXPECT_EQ(Number::parse("0xffffffffffffffff")->as_u64(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_FALSE(Number::parse("0x1_0000_0000_0000_0000")->as_u64());
    EXPECT_FALSE(Number::parse("-1")->as_u64());
    EXPECT_EQ(Number::parse("-0x10")->as_i64(), -16);
    EXPECT_EQ(Number::parse("0b101")->as_i64(), 5);
    EXPECT_FALSE(Number::parse("1.0")->as_i64());
    EXPECT_FALSE(Number::parse("1.0")->is_integer());
    EXPECT_DOUBLE_EQ(Number::parse("1.5E+2")->as_f64(), 150.0);
    EXPECT_DOUBLE_EQ(Number::parse("-0o10")->as_f64(), -8.0);
    EXPECT_TRUE(std::isinf(Number::parse("1.23E+1000")->as_f64()));
    EXPECT_EQ(Number::parse("1.23E-1000")->as_f64(), 0.0);
}

TEST(KdlNumber, NumbersMadeInCodeReadBackAsTheSameKind) {
    EXPECT_EQ(Number::from_int(-42).literal(), "-42");
    EXPECT_EQ(Number::from_uint(18446744073709551615ull).literal(), "18446744073709551615");
    EXPECT_EQ(Number::from_double(1.0).literal(), "1.0");
    EXPECT_EQ(Number::from_double(1e10).literal(), "1.0E+10");
    EXPECT_EQ(Number::from_double(-2.5e-7).literal(), "-2.5E-7");
    EXPECT_EQ(Number::from_double(std::nan("")).literal(), "0.0");
    for (double d : {0.1, 123.456, 1e300, -7.0}) {
        const Number n = Number::from_double(d);
        const auto back = Number::parse(n.literal());
        ASSERT_TRUE(back) << n.literal();
        EXPECT_FALSE(back->is_integer()) << n.literal();
        EXPECT_EQ(back->as_f64(), d);
    }
}

}  // namespace
}  // namespace hy::kdl
