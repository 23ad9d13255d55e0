#include <gtest/gtest.h>

#include "meterra/claude/line.hpp"

namespace meterra::claude {
namespace {

std::string line_with(const std::string& top, const std::string& usage = R"("input_tokens":1,"output_tokens":2)",
                      const std::string& message_extra = "") {
  return R"({"timestamp":"2026-01-01T00:00:00Z")" + top + R"(,"message":{"model":"m")" + message_extra +
         R"(,"usage":{)" + usage + "}}}";
}

TEST(ClaudeLineDecoding, NullAndTypeRules) {
  struct Case {
    std::string line;
    bool accepted;
  };
  const Case cases[] = {
      {line_with(R"(,"costUSD":null)"), false},
      {line_with(""), true},
      {line_with(R"(,"isSidechain":null)"), true},
      {line_with("", R"("input_tokens":1,"output_tokens":2,"iterations":[{"type":"advisor_message","model":null,"input_tokens":1,"output_tokens":1}])"),
       true},
      {line_with("", R"("input_tokens":1,"output_tokens":2)", R"(,"id":null)"), false},
      {line_with(R"(,"note":"null","x":1,"x":2)"), false},
      {line_with(R"(,"note":"nil","x":1,"x":2)"), true},
      {line_with(R"(,"timestamp":"2026-01-01T00:00:00Z")"), false},
      {line_with("", R"("input_tokens":1,"output_tokens":2,"speed":"priority")"), false},
      {line_with("", R"("input_tokens":1,"output_tokens":2,"speed":"fast")"), true},
      {line_with("", R"("input_tokens":1,"output_tokens":2,"cache_creation":null)"), true},
      {line_with("", R"("input_tokens":1,"output_tokens":2,"cache_read_input_tokens":null)"), false},
      {line_with("", R"("input_tokens":12.0,"output_tokens":2)"), false},
      {line_with("", R"("input_tokens":-1,"output_tokens":2)"), false},
      {line_with("") + " x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(deserialize_usage_line(c.line).has_value(), c.accepted) << c.line;
  auto sidechain = deserialize_usage_line(line_with(R"(,"isSidechain":null)"));
  EXPECT_FALSE(sidechain->is_sidechain);
  EXPECT_EQ(deserialize_usage_line(line_with(""))->message.usage.cache_read_input_tokens, 0u);
}

TEST(ClaudeLineDecoding, UsageLimitResetTimes) {
  struct Case {
    const char* text;
    bool api_error;
    std::optional<TimestampMs> want;
  };
  const Case cases[] = {
      {"x Claude AI usage limit reached|1772370000 y", true, 1772370000000},
      {"Claude AI usage limit reached|0", true, std::nullopt},
      {"Claude AI usage limit reached|-5", true, std::nullopt},
      {"Claude AI usage limit reached|abc", true, std::nullopt},
      {"Claude AI usage limit reached 1772370000", true, std::nullopt},
      {"Claude AI usage limit reached|1772370000", false, std::nullopt},
      {"Claude AI usage limit reached|99999999999999999999", true, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(usage_limit_reset_time_from_line_bytes(c.text, c.api_error), c.want) << c.text;
}

TEST(ClaudeLineDecoding, AdvisorIterations) {
  auto two = advisor_usages_from_line(
      R"({"message":{"usage":{"iterations":[{"type":"advisor_message","model":"a","input_tokens":1,"output_tokens":2},{"type":"other","model":"b","input_tokens":1,"output_tokens":1}]}}})");
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].model, "a");
  EXPECT_EQ(two[0].usage.output_tokens, 2u);
  EXPECT_TRUE(advisor_usages_from_line(
                  R"({"message":{"usage":{"iterations":[{"type":"advisor_message","model":"","input_tokens":1,"output_tokens":2}]}}})")
                  .empty());
  // One iteration without its counts spoils the whole list.
  EXPECT_TRUE(advisor_usages_from_line(
                  R"({"message":{"usage":{"iterations":[{"type":"advisor_message","model":"a","input_tokens":1,"output_tokens":2},{"type":"x"}]}}})")
                  .empty());
}

}  // namespace
}  // namespace meterra::claude
