#include <gtest/gtest.h>

#include "model/lenient.hpp"
#include "test_support.hpp"

using namespace hy::control::model;
using hy::control::testing::value_of;

TEST(Lenient, SignedRule) {
    struct Case {
        const char* json;
        std::optional<std::int64_t> want;
    };
    const Case cases[] = {
        {"42", 42},
        {R"(" 42 ")", 42},
        {R"("-17")", -17},
        {R"("+17")", std::nullopt},
        {R"("17.0")", std::nullopt},
        {"17.0", std::nullopt},
        {"1e3", std::nullopt},
        {R"("")", std::nullopt},
        {R"("  ")", std::nullopt},
        {R"("-")", std::nullopt},
        {R"("1 2")", std::nullopt},
        {R"("007")", 7},
        {R"("-0")", 0},
        {R"("9223372036854775807")", INT64_MAX},
        {R"("9223372036854775808")", std::nullopt},
        {R"("-9223372036854775808")", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", INT64_MIN},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
        {R"({"a":1})", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(coerce_int_value(value_of(c.json)), c.want) << c.json;
}

TEST(Lenient, NonNegativeAndUnsignedRules) {
    std::optional<std::int64_t> i;
    (void)de_nonnegative_int(value_of(R"("-1")"), i);
    EXPECT_FALSE(i);
    (void)de_nonnegative_int(value_of("-1"), i);
    EXPECT_FALSE(i);
    (void)de_nonnegative_int(value_of(R"("0")"), i);
    EXPECT_EQ(i, 0);

    struct Case {
        const char* json;
        std::optional<std::uint64_t> want;
    };
    const Case cases[] = {
        {R"("+5")", 5},
        {R"("-5")", std::nullopt},
        {"-5", std::nullopt},
        {R"(" 7")", 7},
        {R"("18446744073709551615")", UINT64_MAX},
        {R"("18446744073709551616")", std::nullopt},
        {"18446744073709551615", UINT64_MAX},
        {R"("+")", std::nullopt},
        {"5.0", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<std::uint64_t> u = 99;
        EXPECT_TRUE(de_optional_u64(value_of(c.json), u).ok());
        EXPECT_EQ(u, c.want) << c.json;
    }
}
