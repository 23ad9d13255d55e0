#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "json/writer.hpp"

using namespace hy::control::json;

TEST(JsonParse, KeepsDocumentOrderAndRepeatedKeys) {
    auto doc = parse_document(R"({"b":1,"a":2,"b":3})");
    ASSERT_TRUE(doc.ok());
    const auto& obj = *doc->as_object();
    ASSERT_EQ(obj.size(), 3u);
    EXPECT_EQ(obj[0].first, "b");
    EXPECT_EQ(obj[1].first, "a");
    EXPECT_EQ(obj[2].first, "b");
}

TEST(JsonParse, GenericViewSortsKeysAndKeepsLastValue) {
    auto v = parse_value(R"({"b":1,"a":2,"b":3})");
    ASSERT_TRUE(v.ok());
    const auto& obj = *v->as_object();
    ASSERT_EQ(obj.size(), 2u);
    EXPECT_EQ(obj[0].first, "a");
    EXPECT_EQ(obj[1].first, "b");
    EXPECT_EQ(std::get<std::uint64_t>(obj[1].second.value), 3u);
}

TEST(JsonParse, IntegersStayApartFromFloats) {
    auto v = parse_document(R"([1, -1, 1.0, 1e3, 18446744073709551615, 18446744073709551616])");
    ASSERT_TRUE(v.ok());
    const auto& a = *v->as_array();
    EXPECT_TRUE(std::holds_alternative<std::uint64_t>(a[0].value));
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(a[1].value));
    EXPECT_TRUE(a[2].is_float());
    EXPECT_TRUE(a[3].is_float());
    EXPECT_EQ(std::get<std::uint64_t>(a[4].value), UINT64_MAX);
    EXPECT_TRUE(a[5].is_float());
}

TEST(JsonParse, RefusesBadInput) {
    struct Case {
        const char* text;
        ReadErrorKind kind;
    };
    const Case cases[] = {
        {"", ReadErrorKind::Syntax},
        {"{\"a\":1} {}", ReadErrorKind::TrailingCharacters},
        {"{\"a\":1} x", ReadErrorKind::TrailingCharacters},
        {"{\"a\":}", ReadErrorKind::Syntax},
    };
    for (const auto& c : cases) {
        auto r = parse_document(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().kind, c.kind) << c.text;
    }
    EXPECT_TRUE(parse_document(" {\"a\":1} \r\n\t").ok());
}

TEST(JsonParse, RefusesNestingBeyondTheLimit) {
    std::string deep(MAX_DEPTH + 1, '[');
    deep += std::string(MAX_DEPTH + 1, ']');
    EXPECT_FALSE(parse_document(deep).ok());
    std::string ok(MAX_DEPTH, '[');
    ok += std::string(MAX_DEPTH, ']');
    EXPECT_TRUE(parse_document(ok).ok());
}

TEST(JsonWriter, WritesCompactMembersWithEscapes) {
    std::string out;
    Writer w(out);
    w.begin_object();
    w.member("a", "x\"\n\x01");
    w.key("list");
    w.begin_array();
    w.int64(-3);
    w.uint64(UINT64_MAX);
    w.null();
    w.begin_object();
    w.end_object();
    w.end_array();
    w.member_bool("t", true);
    w.end_object();
    EXPECT_EQ(out, R"({"a":"x\"\n\u0001","list":[-3,18446744073709551615,null,{}],"t":true})");
}
