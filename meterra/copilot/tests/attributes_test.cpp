#include <gtest/gtest.h>

#include "meterra/copilot/attributes.hpp"

namespace meterra::copilot {
namespace {

CopilotRecord record(const std::string& line) {
  auto r = read_copilot_record(line);
  EXPECT_TRUE(r) << line;
  return r.value_or(CopilotRecord{});
}

std::vector<CopilotUsageCandidate> candidates(const std::vector<std::string>& lines, TimestampMs fallback = 42) {
  std::vector<CopilotRecord> records;
  for (const auto& l : lines) records.push_back(record(l));
  return extract_candidates(records, build_trace_contexts(records), fallback);
}

TEST(CopilotAttributes, NumberValues) {
  struct Case {
    Json value;
    std::optional<std::uint64_t> want;
  };
  const Case cases[] = {
      {12, 12},           {"12", 12},          {" 12 ", 12},      {"+12", 12},
      {"-0", std::nullopt}, {"1e3", std::nullopt}, {"0x10", std::nullopt}, {"", std::nullopt},
      {12.0, std::nullopt}, {-5, std::nullopt},  {UINT64_MAX, UINT64_MAX}, {true, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(number_value(&c.value), c.want) << c.value.dump();
  EXPECT_EQ(number_value(nullptr), std::nullopt);
}

TEST(CopilotAttributes, ModelsAndSessions) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case models[] = {{" gpt-5-1m ", "gpt-5"},  {"claude-1m-internal", "claude"}, {"x-1m-1m", "x-1m"},
                         {"-1m", ""},              {"GPT-5-1M", "GPT-5-1M"}};
  for (const auto& c : models) EXPECT_EQ(normalize_copilot_model(c.in), c.out) << c.in;

  Attributes a{{"gen_ai.response.model", "   "}, {"gen_ai.request.model", "gpt-5-1m"}};
  EXPECT_EQ(first_non_empty_model_attr(&a), "gpt-5");
  Attributes s1{{"gen_ai.conversation.id", "A"}, {"session.id", "B"}};
  EXPECT_EQ(best_session_attr(&s1)->first, "B");
  Attributes s2{{"github.copilot.interaction_id", "I"}, {"gen_ai.response.id", "R"}};
  EXPECT_EQ(best_session_attr(&s2)->first, "I");
  Attributes s3{{"gen_ai.response.id", "R"}};
  EXPECT_EQ(*best_session_attr(&s3), std::make_pair(std::string("R"), std::uint8_t{1}));
  Attributes cw{{"gen_ai.usage.cache_write.input_tokens", 0}, {"gen_ai.usage.cache_creation.input_tokens", 7}};
  EXPECT_EQ(attr_number_first(&cw, {"gen_ai.usage.cache_write.input_tokens", "gen_ai.usage.cache_creation.input_tokens"}),
            7u);
}

TEST(CopilotAttributes, CountsFromAttributes) {
  struct Case {
    const char* attrs;
    std::uint64_t input, output, unattributed;
  };
  const Case cases[] = {
      {R"("gen_ai.usage.input_tokens":100,"gen_ai.usage.cache_read.input_tokens":30,"gen_ai.usage.cache_write.input_tokens":20,"gen_ai.usage.output_tokens":10)",
       50, 10, 0},
      {R"("gen_ai.usage.input_tokens":10,"gen_ai.usage.cache_read.input_tokens":30)", 0, 0, 0},
      {R"("gen_ai.usage.input_tokens":60,"gen_ai.usage.total_tokens":100)", 60, 40, 0},
      {R"("gen_ai.usage.input_tokens":60,"gen_ai.usage.output_tokens":5,"gen_ai.usage.total_tokens":100)", 60, 5, 35},
      {R"("gen_ai.usage.total_tokens":100)", 0, 100, 0},
  };
  for (const auto& c : cases) {
    auto got = candidates({std::string(R"({"type":"span","attributes":{"gen_ai.operation.name":"chat",)") + c.attrs + "}}"});
    ASSERT_EQ(got.size(), 1u) << c.attrs;
    EXPECT_EQ(got[0].input_tokens, c.input) << c.attrs;
    EXPECT_EQ(got[0].output_tokens, c.output) << c.attrs;
    EXPECT_EQ(got[0].unattributed_tokens, c.unattributed) << c.attrs;
  }
  EXPECT_TRUE(candidates({R"({"type":"span","attributes":{"gen_ai.operation.name":"chat","gen_ai.usage.reasoning_tokens":50}})"})
                  .empty());
}

TEST(CopilotAttributes, TimesOfRecords) {
  const std::string usage = R"("attributes":{"gen_ai.operation.name":"chat","gen_ai.usage.input_tokens":1})";
  struct Case {
    std::string fields;
    TimestampMs want;
  };
  const Case cases[] = {
      {R"("endTime":[1700000000,500000000,9])", 1700000000500},
      {R"("endTime":[1700000000,2500000000])", 1700000002500},
      {R"("endTime":[1700000000],"startTime":[1,0])", 1000},
      {R"("endTime":[1.5,0],"startTime":[2,0])", 2000},
      {R"("timestamp":1700000000)", 1700000000000},
      {R"("timestamp":1700000000000)", 1700000000000},
      {R"("timestamp":1700000000000000)", 1700000000000},
      {R"("timestamp":1700000000000000000)", 1700000000000},
      {R"("timestamp":99999999999)", 99999999999000},
      {R"("timestamp":100000000000)", 100000000000},
      {R"("timeUnixNano":0)", 42},
      {R"("timestamp":"2026-01-01T00:00:00Z")", 42},
  };
  for (const auto& c : cases) {
    auto got = candidates({"{\"type\":\"span\"," + c.fields + "," + usage + "}"});
    ASSERT_EQ(got.size(), 1u) << c.fields;
    EXPECT_EQ(got[0].timestamp, c.want) << c.fields;
  }
}

TEST(CopilotAttributes, ClassificationAndEntryIds) {
  const std::string usage = R"("gen_ai.usage.input_tokens":1)";
  struct Case {
    std::string line;
    std::optional<CandidateKind> kind;
    std::string entry_id;
  };
  const Case cases[] = {
      {R"({"name":"chat","spanId":"S","attributes":{)" + usage + "}}", std::nullopt, ""},
      {R"({"name":"log","attributes":{"gen_ai.operation.name":"chat",)" + usage + "}}", std::nullopt, ""},
      {R"({"name":"invoke_agent x","traceId":"T","spanId":"S","attributes":{"gen_ai.operation.name":"chat",)" + usage + "}}",
       CandidateKind::chat_span, "T:S"},
      {R"({"type":"span","name":"chat x","attributes":{"session.id":"S1",)" + usage + "},\"timestamp\":5}",
       CandidateKind::chat_span, "span:S1:5000:0"},
      {R"({"body":"GenAI inference: x","traceId":"","spanContext":{"traceId":"T","spanId":"S"},"attributes":{)" + usage + "}}",
       CandidateKind::inference_log, "log:T:S"},
      {R"({"traceId":"T","attributes":{"event.name":"copilot_chat.agent.turn","turn.index":3,)" + usage + "}}",
       CandidateKind::agent_turn_log, "agent-turn:T:3"},
      {R"({"_body":"copilot_chat.agent.turn","attributes":{"session.id":"S1",)" + usage + "}}",
       CandidateKind::agent_turn_log, "agent-turn:S1:idx-0:0"},
      {R"({"type":"span","attributes":{"gen_ai.operation.name":"invoke_agent",)" + usage + "}}",
       CandidateKind::invoke_agent_span, "span:unknown-session:42:0"},
  };
  for (const auto& c : cases) {
    auto got = candidates({c.line});
    if (!c.kind) {
      EXPECT_TRUE(got.empty()) << c.line;
      continue;
    }
    ASSERT_EQ(got.size(), 1u) << c.line;
    EXPECT_EQ(got[0].kind, *c.kind) << c.line;
    EXPECT_EQ(got[0].entry_id, c.entry_id) << c.line;
  }
}

TEST(CopilotAttributes, TraceContextsFillModelAndSession) {
  auto got = candidates({
      R"({"traceId":"T","attributes":{"copilot_chat.session_id":"first"}})",
      R"({"traceId":"T","attributes":{"gen_ai.request.model":"m2","session.id":"second"}})",
      R"({"type":"span","traceId":"T","attributes":{"gen_ai.operation.name":"chat","gen_ai.usage.input_tokens":1}})",
  });
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].model, "m2");
  EXPECT_EQ(got[0].session_id, "first");
}

TEST(CopilotRecords, ShapesAndSpanTest) {
  struct Case {
    std::string line;
    std::optional<bool> span;  // nullopt: unreadable
  };
  std::string eighteen = R"(["span")";
  for (int i = 0; i < 17; ++i) eighteen += ",null";
  const Case cases[] = {
      {R"({"type":"span","attributes":{}})", true},
      {R"({"type":"SPAN","name":"n","spanId":"s","attributes":{}})", false},
      {R"({"type":" span","name":"n","spanId":"s","attributes":{}})", false},
      {R"({"type":5,"name":"n","traceId":"abc","attributes":{}})", true},
      {R"({"name":"n","duration":null,"attributes":{}})", false},
      {R"({"name":"n","kind":0,"attributes":{}})", true},
      {R"({"name":"   ","spanId":"s","attributes":{}})", false},
      {R"({"name":"n","spanContext":{"traceId":"t","spanId":"s"},"attributes":{}})", false},
      {R"({"attributes":[]})", std::nullopt},
      {R"({"attributes":"x"})", std::nullopt},
      {R"({"traceId":"a","traceId":"b","attributes":{}})", std::nullopt},
      {eighteen + "]", true},
      {eighteen.substr(0, eighteen.size() - 5) + "]", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = read_copilot_record(c.line);
    EXPECT_EQ(r.has_value(), c.span.has_value()) << c.line;
    if (r && c.span) {
      EXPECT_EQ(is_span_record(*r), *c.span) << c.line;
    }
  }
  auto nulled = read_copilot_record(R"({"attributes":null})");
  ASSERT_TRUE(nulled);
  EXPECT_FALSE(nulled->attributes);
  auto repeated = read_copilot_record(R"({"attributes":{"a":1,"a":2}})");
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->attributes->at("a"), 2);
}

}  // namespace
}  // namespace meterra::copilot
