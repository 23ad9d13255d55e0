#include <gtest/gtest.h>

#include "meterra/projection/projection.hpp"
#include "meterra/testing/temp_tree.hpp"

namespace meterra::projection {
namespace {

using meterra::testing::TempTree;
namespace fs = std::filesystem;

WindowSession session(const std::string& id, std::uint64_t input, std::optional<double> cost,
                      const std::string& source = "estimated:meterra", const std::string& at = "2025-01-01T00:00:00Z") {
  WindowSession s;
  s.id = id;
  s.input = input;
  s.total = input;
  s.cost_amount = cost;
  s.cost_source = source;
  s.recorded_at = at;
  s.model_tokens["m"] = input;
  s.model = "m";
  return s;
}

TEST(ProjectionHelpers, KeysStampsAndModels) {
  struct Case {
    const char* provider;
    const char* id;
    const char* key;
  };
  const Case keys[] = {
      {"claude", "/x/y/abc.jsonl", "abc"},
      {"claude", "abc.json.zst", "abc.json"},  // suffixes come off in one fixed order
      {"claude", "a.jsonl.zst", "a.jsonl"},
      {"codex", "2025/01/01/rollout-2025-x-0196a3b4-1c2d-7e8f-9a0b-1c2d3e4f5a6b",
       "0196a3b4-1c2d-7e8f-9a0b-1c2d3e4f5a6b"},
      {"claude", "rollout-0196a3b4-1c2d-7e8f-9a0b-1c2d3e4f5a6b.jsonl", "rollout-0196a3b4-1c2d-7e8f-9a0b-1c2d3e4f5a6b"},
      {"codex", "dir\\x/", ""},
  };
  for (const auto& c : keys) EXPECT_EQ(session_key(c.provider, c.id), c.key) << c.id;
  EXPECT_EQ(stamp_text("2025-01-02T00:00:00+01:00", 0), "2025-01-02T00:00:00+01:00");
  EXPECT_EQ(stamp_text("bad", 1738314307000), "2025-01-31T09:05:07Z");
  EXPECT_EQ(stamp_text("", 0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(dominant({{"a", 5}, {"b", 5}, {"unknown", 99}}), "b");
  EXPECT_EQ(dominant({{"x-cli-default", 5}}), "");
  for (const char* bad : {" ", "Unknown", "NULL", "gpt (x)", "a_source:b"}) EXPECT_FALSE(valid_model_name(bad)) << bad;
  EXPECT_TRUE(valid_model_name("gpt-5"));
}

TEST(ProjectionFiles, ByteExactForms) {
  WindowSession s = session("a\"b", 3, 0.5);
  s.unpriced_models = {"x"};
  EXPECT_EQ(encode_sessions_file({}), R"({"schema":"halcyra.meterra-sessions.v1","sessions":[]})");
  EXPECT_EQ(encode_sessions_file({s}),
            R"({"schema":"halcyra.meterra-sessions.v1","sessions":[{"id":"a\"b","model":"m","recorded_at":"2025-01-01T00:00:00Z","events":1,"input":3,"cache_read":0,"cache_write":0,"output":0,"total":3,"cost_amount":0.5,"cost_source":"estimated:meterra","unpriced_models":["x"]}]})");
  s.cost_amount.reset();
  EXPECT_EQ(encode_sealed_file("20250101", {s}),
            R"({"schema":"halcyra.meterra-sealed.v1","sealed_through":"20250101","sessions":[{"id":"a\"b","model":"m","recorded_at":"2025-01-01T00:00:00Z","events":1,"input":3,"cache_read":0,"cache_write":0,"output":0,"total":3,"cost_amount":null,"cost_source":"estimated:meterra","unpriced_models":["x"],"model_tokens":{"m":3}}]})");
}

TEST(ProjectionFiles, Merging) {
  auto merged = merge_sessions({session("s", 1, 1.0, "provider_reported", "2025-01-02T00:00:00+01:00")},
                               {session("s", 2, std::nullopt, "provider_reported", "2025-01-01T23:30:00Z"),
                                session("t", 4, 2.0)},
                               false);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].input, 3u);
  EXPECT_EQ(merged[0].events, 2u);
  EXPECT_FALSE(merged[0].cost_amount);
  EXPECT_EQ(merged[0].cost_source, "provider_reported");
  EXPECT_EQ(merged[0].recorded_at, "2025-01-01T23:30:00Z");
  auto codex = merge_sessions({session("s", 1, 1.0)}, {session("s", 1, 1.0, "provider_reported")}, true);
  EXPECT_EQ(codex[0].events, 1u);
  EXPECT_EQ(codex[0].cost_source, "estimated:meterra");
  EXPECT_DOUBLE_EQ(*codex[0].cost_amount, 2.0);
}

class ProjectionTree : public TempTree {};

TEST_F(ProjectionTree, WriteAndReadBack) {
  WindowSession s = session("s1", 7, 1.25);
  ASSERT_TRUE(write_atomic(root / "telemetry/claude", "meterra-sessions.json", encode_sessions_file({s})));
  auto read = read_projection(root / "telemetry/claude/meterra-sessions.json");
  auto* list = std::get_if<std::vector<ProjectedSession>>(&read);
  ASSERT_TRUE(list);
  EXPECT_EQ((*list)[0], static_cast<const ProjectedSession&>(s));
  fs::create_symlink(root / "telemetry/claude/meterra-sessions.json", root / "link.json");
  EXPECT_TRUE(std::holds_alternative<ProjectionMissing>(read_projection(root / "link.json")));
  EXPECT_TRUE(std::holds_alternative<ProjectionMissing>(read_projection(root / "none.json")));
  write("empty.json", R"({"schema":"halcyra.meterra-sessions.v1","sessions":[]})");
  EXPECT_TRUE(std::holds_alternative<ProjectionEmpty>(read_projection(root / "empty.json")));
  write("partial.json", R"({"schema":"halcyra.meterra-sessions.v1","sessions":[{"id":"x"}]})");
  EXPECT_TRUE(std::holds_alternative<ProjectionUnreadable>(read_projection(root / "partial.json")));
  write("sealed.json", encode_sealed_file("20250101", {}));
  EXPECT_TRUE(std::holds_alternative<ProjectionUnreadable>(read_projection(root / "sealed.json")));
  ASSERT_EQ(::mkfifo((root / "fifo.json").c_str(), 0600), 0);
  EXPECT_TRUE(std::holds_alternative<ProjectionMissing>(read_projection(root / "fifo.json")));
}

TEST(ProjectionSessions, FromEntries) {
  auto entry = [](const std::string& session, TimestampMs ts, std::uint64_t input, std::optional<double> reported,
                  double cost, std::optional<std::string> unpriced = std::nullopt) {
    LoadedEntry e;
    e.entry.session_id = session;
    e.entry.timestamp = format_rfc3339_millis(ts);
    e.timestamp = ts;
    e.entry.message.usage.input_tokens = input;
    e.entry.message.model = "gpt-5";
    if (reported) {
      e.has_reported_cost = true;
      e.reported_cost_usd = *reported;
    }
    e.cost_usd = cost;
    e.missing_pricing_model = std::move(unpriced);
    return e;
  };
  const TimestampMs day = 1735689600000;  // 2025-01-01
  std::vector<LoadedEntry> entries = {entry("/p/a.jsonl", day, 10, 0.1, 0.2), entry("a", day + 1000, 5, 0.3, 0.4),
                                      entry("b", day + 86'400'000, 1, std::nullopt, 0.5),
                                      entry("c", day, 1, std::nullopt, 0.0, "zz-model")};
  auto all = sessions_from_entries("claude", entries, false, std::nullopt, std::nullopt, nullptr);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].id, "a");
  EXPECT_EQ(all[0].input, 15u);
  EXPECT_EQ(all[0].events, 2u);
  EXPECT_EQ(all[0].cost_source, "provider_reported");
  EXPECT_DOUBLE_EQ(*all[0].cost_amount, 0.4);
  EXPECT_EQ(all[0].recorded_at, format_rfc3339_millis(day + 1000));
  EXPECT_EQ(all[1].cost_source, "estimated:meterra");
  EXPECT_FALSE(all[2].cost_amount);
  EXPECT_EQ(all[2].unpriced_models, (std::vector<std::string>{"zz-model"}));
  auto one_day = sessions_from_entries("claude", entries, false, IsoDate::from_ymd(2025, 1, 2),
                                       IsoDate::from_ymd(2025, 1, 2), nullptr);
  ASSERT_EQ(one_day.size(), 1u);
  EXPECT_EQ(one_day[0].id, "b");
}

}  // namespace
}  // namespace meterra::projection
