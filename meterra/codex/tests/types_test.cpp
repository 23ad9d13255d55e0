#include <gtest/gtest.h>

#include "meterra/codex/types.hpp"

namespace meterra::codex {
namespace {

std::optional<CodexRawUsage> usage_of(const std::string& usage_json) {
  auto entry = read_headless_line(R"({"usage":)" + usage_json + "}");
  if (!entry) return CodexRawUsage{99, 99, 99, 99, 99, 99};  // marks a failed line
  return entry->usage;
}

TEST(CodexLossyCount, ReadsCountsTolerantly) {
  struct Case {
    const char* value;
    std::optional<std::uint64_t> input;  // nullopt: absent, so the fallback 0
  };
  const Case cases[] = {
      {R"(" 42 ")", 42},     {R"("+42")", 42},    {R"("007")", 7},
      {R"("-1")", 0},        {R"("4.0")", 0},     {R"("1e3")", 0},
      {R"("")", 0},          {R"("+")", 0},       {R"("4 2")", 0},
      {R"("18446744073709551616")", 0},           {"18446744073709551615", 18446744073709551615ull},
      {"4.0", 0},            {"-3", 0},           {"true", 0},
      {"null", 0},
  };
  for (const auto& c : cases) {
    auto u = usage_of(std::string(R"({"input_tokens":)") + c.value + "}");
    ASSERT_TRUE(u.has_value()) << c.value;
    EXPECT_EQ(u->input_tokens, *c.input) << c.value;
  }
  // An array or an object as a count fails the whole line.
  EXPECT_FALSE(read_headless_line(R"({"usage":{"input_tokens":[1]}})"));
  EXPECT_FALSE(read_headless_line(R"({"usage":{"input_tokens":{}}})"));
}

TEST(CodexUsageNormalisation, PicksFirstPresentAndClamps) {
  struct Case {
    const char* usage;
    CodexRawUsage want;
  };
  const Case cases[] = {
      {R"({"input_tokens":0,"prompt_tokens":10})", {0, 0, 0, 0, 0, 0}},
      {R"({"input_tokens":null,"prompt_tokens":10})", {10, 0, 0, 0, 0, 10}},
      {R"({"input_tokens":"abc","prompt_tokens":10})", {10, 0, 0, 0, 0, 10}},
      {R"({"input_tokens":10,"cached_input_tokens":50})", {10, 10, 0, 0, 0, 10}},
      {R"({"input_tokens":100,"cached_input_tokens":30,"cache_write_input_tokens":90})", {100, 30, 70, 0, 0, 100}},
      {R"({"input_tokens":5,"output_tokens":7,"total_tokens":0})", {5, 0, 0, 7, 0, 12}},
      {R"({"input_tokens":5,"output_tokens":7,"reasoning_tokens":3})", {5, 0, 0, 7, 3, 12}},
      {R"({"total_tokens":9})", {0, 0, 0, 0, 0, 9}},
      {R"({})", {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto u = usage_of(c.usage);
    ASSERT_TRUE(u.has_value()) << c.usage;
    EXPECT_EQ(*u, c.want) << c.usage;
  }
  for (const char* not_object : {R"("x")", "5", "[1,2]"}) EXPECT_FALSE(usage_of(not_object).has_value()) << not_object;
}

TEST(CodexLineReading, StrictRulesFailTheLine) {
  struct Case {
    const char* line;
    bool reads;
  };
  const Case cases[] = {
      {R"({"type":"event_msg","payload":{"type":"token_count","info":null}})", true},
      {R"({"type":"event_msg","payload":{"type":"token_count","info":"x"}})", true},
      {R"({"type":"event_msg","payload":{"type":"token_count","info":[]}})", true},
      {R"({"type":"a","type":"b"})", false},
      {R"({"payload":{"model":null,"model":"x"}})", false},
      {R"({"payload":{"usage":null,"usage":{}}})", false},
      {R"({"payload":{"info":{"total_token_usage":{"input_tokens":1,"input_tokens":2}}}})", false},
      {R"({"other":1,"other":2})", true},
      {R"({"payload":{"model":5}})", false},
      {R"({"payload":{"model":null}})", true},
      {R"({"timestamp":1700000000})", true},
      {R"({"timestamp":"2026-01-01T00:00:00Z"})", true},
      {R"({"timestamp":-1})", false},
      {R"({"timestamp":1.5})", false},
      {R"({"timestamp":true})", false},
      {R"(["event_msg","2026-01-01T00:00:00Z"])", true},
      {R"(["event_msg","2026-01-01T00:00:00Z",null,1])", false},
      {R"("event_msg")", false},
      {"5", false},
      {"", false},
      {"{} x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(read_session_line(c.line).has_value(), c.reads) << c.line;
  auto arr = read_session_line(R"(["event_msg","2026-01-01T00:00:00Z"])");
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->type, "event_msg");
  EXPECT_FALSE(arr->payload);
}

TEST(CodexLineReading, NestingIsCappedAt127Levels) {
  auto nested = [](int levels) {
    // The line's own object is level 1; unknown keys still count.
    std::string s = "{\"x\":";
    for (int i = 1; i < levels; ++i) s += "[";
    for (int i = 1; i < levels; ++i) s += "]";
    return s + "}";
  };
  EXPECT_TRUE(read_session_line(nested(127)));
  EXPECT_FALSE(read_session_line(nested(128)));
}

}  // namespace
}  // namespace meterra::codex
