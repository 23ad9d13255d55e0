#include <gtest/gtest.h>

#include <system_error>

#include "meterra/types.hpp"

namespace meterra {
namespace {

TEST(UsageEntryRead, MinimalLineLeavesOptionalFieldsAbsent) {
  auto r = read_usage_entry(
      R"({"timestamp":"2025-03-01T12:00:00Z","message":{"usage":{"input_tokens":1,"output_tokens":2}}})");
  ASSERT_TRUE(r.ok()) << r.error().message;
  const UsageEntry& e = r.value();
  EXPECT_EQ(e.timestamp, "2025-03-01T12:00:00Z");
  EXPECT_FALSE(e.session_id || e.version || e.cost_usd || e.request_id);
  EXPECT_FALSE(e.is_api_error_message || e.is_sidechain);
  EXPECT_FALSE(e.message.model || e.message.id);
  EXPECT_EQ(e.message.usage.input_tokens, 1u);
  EXPECT_EQ(e.message.usage.output_tokens, 2u);
  EXPECT_EQ(e.message.usage.cache_creation_input_tokens, 0u);
  EXPECT_EQ(e.message.usage.cache_read_input_tokens, 0u);
  EXPECT_FALSE(e.message.usage.speed);
  EXPECT_FALSE(e.message.usage.cache_creation);
}

TEST(UsageEntryRead, FullLineReadsEveryField) {
  auto r = read_usage_entry(R"({"sessionId":"s1","timestamp":"t","version":"1.0","costUSD":-0.5,
    "requestId":"req","isApiErrorMessage":false,"isSidechain":true,"extra":{"x":[1,2]},
    "message":{"id":"m","model":"claude-opus-4-5","usage":{"input_tokens":10,"output_tokens":20,
      "cache_creation_input_tokens":30,"cache_read_input_tokens":40,"speed":"fast",
      "cache_creation":{"ephemeral_5m_input_tokens":5,"ephemeral_1h_input_tokens":6}}}})");
  ASSERT_TRUE(r.ok()) << r.error().message;
  const UsageEntry& e = r.value();
  EXPECT_EQ(e.session_id, "s1");
  EXPECT_EQ(e.cost_usd, -0.5);
  EXPECT_EQ(e.is_sidechain, true);
  EXPECT_EQ(e.is_api_error_message, false);
  EXPECT_EQ(e.message.model, "claude-opus-4-5");
  EXPECT_EQ(e.message.usage.speed, Speed::Fast);
  EXPECT_EQ(e.message.usage.cache_creation, (CacheCreationRaw{5, 6}));
}

TEST(UsageEntryRead, CacheCreationEmptyObjectDiffersFromAbsent) {
  auto r = read_usage_entry(R"({"timestamp":"t","message":{"usage":{"input_tokens":1,"output_tokens":2,
    "cache_creation":{},"speed":null}}})");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r.value().message.usage.cache_creation, (CacheCreationRaw{0, 0}));
  EXPECT_FALSE(r.value().message.usage.speed);
}

TEST(UsageEntryRead, OtherCaseKeyIsIgnored) {
  auto r = read_usage_entry(
      R"({"costUsd":1.5,"timestamp":"t","message":{"usage":{"input_tokens":1,"output_tokens":2}}})");
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.value().cost_usd);
}

TEST(UsageEntryRead, ArrayFormFollowsFieldOrder) {
  auto r = read_usage_entry(R"([null,"t",null,[[1,2,0,0,null,null],"m",null],0.25,null,null,null])");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r.value().message.model, "m");
  EXPECT_EQ(r.value().cost_usd, 0.25);
}

TEST(UsageEntryRead, ErrorsNameTheFault) {
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {R"({"timestamp":"t","message":{"usage":{"input_tokens":1,"output_tokens":2,"speed":"Fast"}}})",
       "unknown variant `Fast`, expected `standard` or `fast`"},
      {R"({"message":{"usage":{"input_tokens":1,"output_tokens":2}}})", "missing field `timestamp`"},
      {R"({"timestamp":"t","message":{"usage":{"input_tokens":1}}})", "missing field `output_tokens`"},
      {R"({"timestamp":"t","timestamp":"u","message":{"usage":{"input_tokens":1,"output_tokens":2}}})",
       "duplicate field `timestamp`"},
      {R"({"timestamp":"t","message":{"usage":{"input_tokens":"1","output_tokens":2}}})",
       "invalid type: string \"1\", expected u64"},
      {R"({"timestamp":"t","message":{"usage":{"input_tokens":1.5,"output_tokens":2}}})",
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"timestamp":5,"message":{"usage":{"input_tokens":1,"output_tokens":2}}})",
       "invalid type: integer `5`, expected a string"},
      {R"(["s","t"])", "invalid length 2, expected struct UsageEntry with 8 elements"},
  };
  for (const auto& c : cases) {
    auto r = read_usage_entry(c.json);
    ASSERT_FALSE(r.ok()) << c.json;
    EXPECT_EQ(r.error().message, c.message) << c.json;
  }
}

TEST(UsageEntryRead, NegativeCountIsRefused) {
  auto r = read_usage_entry(R"({"timestamp":"t","message":{"usage":{"input_tokens":-1,"output_tokens":2}}})");
  EXPECT_FALSE(r.ok());
}

TEST(NonEmptyJsonString, TrimsAndRejectsBlankAndOtherTypes) {
  simdjson::dom::parser parser;
  struct Case {
    const char* json;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {R"("  abc  ")", "abc"},
      {R"("   ")", std::nullopt},
      {R"("")", std::nullopt},
      {"5", std::nullopt},
      {"null", std::nullopt},
      {"[\"a\"]", std::nullopt},
      {"\"\\u3000x\\u00a0\"", "x"},
  };
  for (const auto& c : cases) {
    simdjson::dom::element v = parser.parse(std::string(c.json));
    EXPECT_EQ(non_empty_json_string(v), c.expected) << c.json;
  }
  EXPECT_EQ(non_empty_json_string(std::nullopt), std::nullopt);
}

TEST(CliErrorTest, IoErrorDisplaysItsOwnText) {
  auto ec = std::make_error_code(std::errc::no_such_file_or_directory);
  EXPECT_EQ(CliError::from_io(ec).display(), ec.message());
}

}  // namespace
}  // namespace meterra
