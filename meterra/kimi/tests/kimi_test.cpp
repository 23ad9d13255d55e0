#include <gtest/gtest.h>

#include "meterra/kimi/kimi.hpp"
#include "meterra/testing/temp_tree.hpp"

namespace meterra::kimi {
namespace {

using meterra::testing::ScopedEnv;
using meterra::testing::TempTree;

std::optional<KimiUsageEntry> line(const std::string& text, TimestampMs modified = 777) {
  return read_wire_line(text, "/d/sessions/g/s/wire.jsonl", "cfg-model", modified);
}

TEST(KimiWireLines, UsageRecords) {
  EXPECT_FALSE(line(R"({"type":"usage.record","usageScope":"session","usage":{"inputOther":1}})"));
  EXPECT_FALSE(line(R"({"type":"usage.record","usageScope":"turn","usage":{}})"));
  EXPECT_FALSE(line(R"({"type":"usage.record","usageScope":"turn"})"));
  auto noon = line(R"({"type":"usage.record","usageScope":"turn","usage":{"inputOther":10,"output":5}})");
  ASSERT_TRUE(noon);
  EXPECT_EQ(noon->timestamp, 777);
  EXPECT_EQ(noon->model, "kimi-for-coding");
  EXPECT_EQ(noon->session_id, "s");
  auto timed = line(R"({"type":"usage.record","usageScope":"turn","time":1700000000123,"model":"kimi-code/k3","usage":{"output":1}})");
  EXPECT_EQ(timed->timestamp, 1700000000123);
  EXPECT_EQ(timed->model, "k3");
  EXPECT_EQ(line(R"({"type":"usage.record","usageScope":"turn","time":1.5,"model":"kimi-code/","usage":{"output":1}})")
                ->model,
            "");
  EXPECT_FALSE(line(R"({"type":"usage.record","usageScope":"turn","usage":5})"));
  EXPECT_FALSE(line(R"({"type":"usage.record","type":"usage.record","usageScope":"turn","usage":{"output":1}})"));
}

TEST(KimiWireLines, StatusUpdates) {
  auto status = [](const std::string& counts, const std::string& extra = "") {
    return line(R"({"timestamp":1700000000.5,"model":"own")" + extra +
                R"(,"message":{"type":"StatusUpdate","payload":{"message_id":"m1","token_usage":{)" + counts + "}}}}");
  };
  auto a = status(R"("input_other":100,"output":0,"input_cache_read":50,"total":180)");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->output_count, 30u);
  EXPECT_EQ(a->extra_count, 0u);
  EXPECT_EQ(a->timestamp, 1700000000500);
  EXPECT_EQ(a->model, "cfg-model");
  EXPECT_EQ(a->message_id, "m1");
  auto b = status(R"("input_other":100,"output":20,"input_cache_read":50,"total":180)");
  EXPECT_EQ(b->output_count, 20u);
  EXPECT_EQ(b->extra_count, 10u);
  auto c = status(R"("input_other":-1,"output":2.5,"input_cache_read":"7","total":0)");
  EXPECT_FALSE(c);
  auto text_time = line(
      R"({"timestamp":"soon","message":{"type":"StatusUpdate","payload":{"token_usage":{"output":3}}}})");
  EXPECT_EQ(text_time->timestamp, 777);
}

TEST(KimiWireLines, ModelCandidates) {
  KimiUsageEntry e;
  e.model = "kimi-for-coding";
  e.timestamp = 1776698890072;
  EXPECT_EQ(model_candidates(e), (std::vector<std::string>{"moonshot/kimi-k2.6", "moonshot/kimi-for-coding",
                                                           "kimi/kimi-for-coding", "kimi-for-coding"}));
  e.timestamp -= 1;
  EXPECT_EQ(model_candidates(e).front(), "moonshot/kimi-k2.5");
  e.model = "k3";
  EXPECT_EQ(model_candidates(e).size(), 3u);
}

class KimiTree : public TempTree {};

TEST_F(KimiTree, LogsSessionsAndConfig) {
  const std::string record =
      R"({"type":"usage.record","usageScope":"turn","time":1700000000000,"usage":{"inputOther":10,"output":5}})"
      "\n";
  const std::string status =
      R"({"timestamp":1700000001,"message":{"type":"StatusUpdate","payload":{"token_usage":{"input_other":4,"output":2}}}})"
      "\n";
  write("a/config.json", R"({"model":"  my-model  "})");
  write("a/sessions/g/s/wire.jsonl", record + status);
  write("a/sessions/g/s/agents/x/wire.jsonl", status);
  write("a/sessions/g/s/p/q/wire.jsonl", status);
  for (const char* ignored : {"a/sessions/g/wire.jsonl", "a/sessions/g/s/x/wire.jsonl", "a/sessions/g/s/Wire.jsonl",
                              "a/sessions/g/s/wire.jsonl.bak"})
    write(ignored, record);
  write("b/sessions/g/s/wire.jsonl", record);  // the same record again
  std::string dirs = (root / "a").string() + ", " + (root / "b").string() + " ," + (root / "a").string() + "/";
  ScopedEnv env("KIMI_DATA_DIR", dirs.c_str());
  auto logs = wire_logs(kimi_data_dirs());
  ASSERT_EQ(logs.size(), 4u);
  EXPECT_EQ(extract_session_id(root / "a/sessions/g/s/agents/x/wire.jsonl"), "s");
  EXPECT_EQ(extract_session_id(root / "a/sessions/g/s/p/q/wire.jsonl"), "q");
  EXPECT_EQ(default_model_for(root / "a/sessions/g/s/wire.jsonl"), "my-model");
  EXPECT_EQ(default_model_for(root / "a/sessions/g/s/agents/x/wire.jsonl"), "my-model");
  EXPECT_EQ(default_model_for(root / "b/sessions/g/s/wire.jsonl"), "kimi-for-coding");
  for (bool sequential : {true, false}) {
    SharedArgs args;
    args.timezone = "UTC";
    args.single_threaded = sequential;
    auto entries = load_entries_inner(args);
    ASSERT_TRUE(entries);
    // One usage record (the copy in b is the same record) and three status updates,
    // two of which are identical records of session s.
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0].timestamp, 1700000000000);
    EXPECT_EQ((*entries)[0].pricing_model, "kimi-for-coding");
    EXPECT_EQ((*entries)[1].pricing_model, "my-model");
    EXPECT_EQ(*(*entries)[0].project_path, "Kimi");
  }
  SharedArgs free_args;
  free_args.cost_mode = CostMode::RecordedOnly;
  auto free_entries = load_entries_inner(free_args);
  ASSERT_TRUE(free_entries);
  for (const auto& e : *free_entries) {
    EXPECT_EQ(e.cost_usd, 0.0);
    EXPECT_FALSE(e.missing_pricing_model);
  }
}

TEST_F(KimiTree, EmptySettingReadsNothing) {
  write(".kimi/sessions/g/s/wire.jsonl",
        R"({"type":"usage.record","usageScope":"turn","usage":{"output":1}})"
        "\n");
  ScopedEnv home("HOME", root.c_str());
  {
    ScopedEnv env("KIMI_DATA_DIR", "");
    EXPECT_TRUE(load_entries_inner(SharedArgs{})->empty());
  }
  ScopedEnv env("KIMI_DATA_DIR", nullptr);
  EXPECT_EQ(load_entries_inner(SharedArgs{})->size(), 1u);
}

}  // namespace
}  // namespace meterra::kimi
