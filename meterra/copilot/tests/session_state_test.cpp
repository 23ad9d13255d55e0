#include <gtest/gtest.h>

#include "meterra/copilot/parser.hpp"
#include "meterra/testing/temp_tree.hpp"

namespace meterra::copilot {
namespace {

using meterra::testing::TempTree;

TEST(CopilotSessionEvents, LineReading) {
  auto e = read_session_state_event(R"({"type":"  session.shutdown ","id":"","data":{"totalNanoAiu":1,"totalNanoAiu":2}})");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->type, "session.shutdown");
  EXPECT_FALSE(e->id);
  EXPECT_EQ(e->data->totalNanoAiu, 2.0);
  struct Case {
    const char* line;
    bool reads;
  };
  const Case cases[] = {
      {R"({"type":"a","type":"b"})", false}, {R"({"type":"a"},)", false}, {R"(["session.shutdown","x"])", true},
      {R"([1,2,3,4,5])", false},             {"null", false},             {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(read_session_state_event(c.line).has_value(), c.reads) << c.line;

  auto odd = read_session_state_event(
      R"({"data":{"totalNanoAiu":"12","modelMetrics":{"a":{"usage":"x","requests":{},"totalNanoAiu":-3},"b":{"usage":[5,7.0]}}}})");
  ASSERT_TRUE(odd && odd->data);
  EXPECT_FALSE(odd->data->totalNanoAiu);
  const auto& a = odd->data->modelMetrics->at("a");
  EXPECT_FALSE(a.usage);
  EXPECT_EQ(a.requests->count, 0u);
  EXPECT_EQ(a.totalNanoAiu, -3.0);
  EXPECT_EQ(odd->data->modelMetrics->at("b").usage->inputTokens, 5u);
  EXPECT_EQ(odd->data->modelMetrics->at("b").usage->outputTokens, 0u);
  auto voided = read_session_state_event(R"({"data":{"modelMetrics":{"a":{},"b":null}}})");
  ASSERT_TRUE(voided && voided->data);
  EXPECT_FALSE(voided->data->modelMetrics);
  for (const char* data : {"\"x\"", "5", "null"})
    EXPECT_FALSE(read_session_state_event(std::string(R"({"data":)") + data + "}")->data) << data;
}

CopilotSourceUsage from(const std::string& line) {
  CopilotSourceUsage u;
  auto e = read_session_state_event(line);
  EXPECT_TRUE(e) << line;
  if (e) add_session_state_event(*e, "S", u);
  return u;
}

TEST(CopilotSessionEvents, CheckpointsAndShutdowns) {
  EXPECT_EQ(rounded_nano_aiu(2.5), 3u);
  EXPECT_EQ(rounded_nano_aiu(0.4), 0u);
  EXPECT_FALSE(rounded_nano_aiu(-1.0));

  auto cp = from(R"({"type":"session.usage_checkpoint","timestamp":"1970-01-01T00:00:01Z","data":{"totalNanoAiu":7}})");
  ASSERT_EQ(cp.credits.size(), 1u);
  EXPECT_EQ(cp.credits[0].snapshot_id, "credits:S:false:1000:Some(7)");
  EXPECT_TRUE(from(R"({"type":"session.usage_checkpoint","timestamp":"1970-01-01T00:00:01Z"})").credits.empty());
  EXPECT_TRUE(from(R"({"type":"Session.Shutdown","timestamp":"1970-01-01T00:00:01Z"})").credits.empty());

  auto bare = from(R"({"type":"session.shutdown","timestamp":"1970-01-01T00:00:01Z"})");
  ASSERT_EQ(bare.credits.size(), 1u);
  EXPECT_EQ(bare.credits[0].snapshot_id, "credits:S:true:1000:None");
  EXPECT_TRUE(bare.entries.empty());

  auto sd = from(
      R"({"type":"session.shutdown","timestamp":"1970-01-01T00:00:01Z","data":{"totalNanoAiu":900,"modelMetrics":{)"
      R"("m-1m":{"usage":{"inputTokens":100,"cacheReadTokens":80,"cacheWriteTokens":40,"outputTokens":3},"requests":{"count":2},"totalNanoAiu":500},)"
      R"("n":{"usage":{},"requests":{"count":2}},)"
      R"("z":{"usage":{}}}}})");
  ASSERT_EQ(sd.entries.size(), 2u);
  EXPECT_EQ(sd.entries[0].model, "m");
  EXPECT_EQ(sd.entries[0].input_tokens, 0u);
  EXPECT_EQ(sd.entries[0].entry_id, "shutdown:S:1970-01-01T00:00:01.000Z:m:100:3:80:40:0:2");
  EXPECT_EQ(sd.entries[0].nano_aiu, 500u);
  EXPECT_EQ(sd.entries[1].request_count, 2u);
  ASSERT_EQ(sd.credits.size(), 1u);
  EXPECT_FALSE(sd.credits[0].total_nano_aiu);  // model n carries no credits of its own
}

class CopilotFiles : public TempTree {};

TEST_F(CopilotFiles, SessionIdsComeFromTheFolder) {
  auto blank = read_source_file(root / "  " / "events.jsonl", true);
  ASSERT_TRUE(blank);
  EXPECT_TRUE(blank->credits.empty());
  EXPECT_FALSE(read_source_file(root / "s1" / "events.jsonl", true));
  write("s1/events.jsonl",
        R"({"type":"session.usage_checkpoint","id":"e1","timestamp":"2026-01-01T00:00:00Z","data":{"totalNanoAiu":5}})"
        "\n");
  auto ok = read_source_file(root / "s1" / "events.jsonl", true);
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->credits.size(), 1u);
  EXPECT_EQ(ok->credits[0].snapshot_id, "credits:s1:e1");
}

TEST_F(CopilotFiles, ExportSelection) {
  const std::string chat =
      R"("gen_ai.operation.name":"chat","gen_ai.response.id":"R","gen_ai.request.model":"m","gen_ai.usage.input_tokens":5)";
  write("x.jsonl",
        // The log comes first and still loses to the chat span with its response id.
        R"({"traceId":"T2","attributes":{"event.name":"gen_ai.client.inference.operation.details","gen_ai.response.id":"R","gen_ai.usage.input_tokens":5}})"
        "\n"
        R"({"type":"span","traceId":"T1","spanId":"a","endTime":[20,0],"attributes":{)" + chat + "}}\n" +
        R"({"type":"span","traceId":"T1","spanId":"b","endTime":[10,0],"attributes":{)" + chat + "}}\n" +
        R"({"traceId":"T2","attributes":{"event.name":"copilot_chat.agent.turn","gen_ai.usage.input_tokens":9}})"
        "\n"
        R"({"type":"span","traceId":"T3","spanId":"c","attributes":{"gen_ai.operation.name":"invoke_agent","gen_ai.usage.input_tokens":4}})"
        "\n"
        R"({"type":"span","traceId":"T4","other":{"gen_ai.usage.input_tokens":4}})"
        "\n");
  auto got = read_source_file(root / "x.jsonl", false);
  ASSERT_TRUE(got);
  // The agent turn shares its trace with the (dropped) inference log and goes too.
  ASSERT_EQ(got->entries.size(), 2u);
  EXPECT_EQ(got->entries[0].entry_id, "T1:b");
  EXPECT_EQ(got->entries[0].timestamp, 10000);
  EXPECT_EQ(got->entries[0].session_id, "R");
  EXPECT_EQ(got->entries[1].entry_id, "T3:c");
  EXPECT_EQ(got->entries[1].session_id, "T3");
}

}  // namespace
}  // namespace meterra::copilot
