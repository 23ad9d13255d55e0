#include <gtest/gtest.h>

#include <sqlite3.h>

#include "meterra/antigravity/antigravity.hpp"
#include "meterra/testing/temp_tree.hpp"

namespace meterra::antigravity {
namespace {

using meterra::testing::ScopedEnv;
using meterra::testing::TempTree;

// A small writer of the protocol-buffers wire format for test blobs.
std::string varint(std::uint64_t v) {
  std::string out;
  do {
    unsigned char b = v & 0x7F;
    v >>= 7;
    if (v) b |= 0x80;
    out += static_cast<char>(b);
  } while (v);
  return out;
}
std::string vfield(std::uint32_t n, std::uint64_t v) { return varint(std::uint64_t{n} << 3) + varint(v); }
std::string lfield(std::uint32_t n, const std::string& payload) {
  return varint((std::uint64_t{n} << 3) | 2) + varint(payload.size()) + payload;
}
std::string ts(std::uint64_t seconds, std::uint64_t nanos = 0) { return vfield(1, seconds) + vfield(2, nanos); }

TEST(AntigravityProto, ReaderErrors) {
  struct Case {
    std::string bytes;
    const char* error;
  };
  const Case cases[] = {
      {"\x08", "truncated protobuf varint"},
      {std::string("\x00", 1), "protobuf field number is zero"},
      {"\x0B", "unsupported protobuf wire type"},
      {"\x0A\x05" "ab", "truncated protobuf fixed-width value"},
      {"\x09" "1234", "truncated protobuf fixed-width value"},
      {"\x08\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x02", "protobuf varint overflow"},
  };
  for (const auto& c : cases) {
    auto r = decode_fields(c.bytes);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error().message, c.error);
  }
  auto big = decode_fields("\x08\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01");
  ASSERT_TRUE(big);
  EXPECT_EQ((*big)[0].value, UINT64_MAX);
  EXPECT_TRUE(decode_fields("")->empty());
}

TEST(AntigravityProto, Records) {
  auto usage = parse_model_usage(vfield(2, 5) + vfield(2, 9) + lfield(7, "m1") + lfield(7, "\xFF") + vfield(1, 0));
  ASSERT_TRUE(usage);
  EXPECT_EQ(usage->input_tokens, 9u);
  EXPECT_FALSE(usage->message_id);
  EXPECT_FALSE(usage->model_id);
  EXPECT_EQ(*parse_timestamp_message(ts(1700000000, 123456789)), 1700000000123);
  EXPECT_EQ(*parse_timestamp_message(ts(1700000000, 2000000000)), 1700000000999);
  EXPECT_FALSE(*parse_timestamp_message(ts(0)));
  auto empty_gen = generation_metadata_from_blob("");
  ASSERT_FALSE(empty_gen);
  EXPECT_EQ(empty_gen.error().message, "missing chat model field 1");
  EXPECT_TRUE(step_metadata_from_blob(""));
  // A step takes its time from field 8 only, even when that holds no seconds.
  auto step = step_metadata_from_blob(lfield(8, vfield(2, 5)) + lfield(1, ts(1700000000)));
  ASSERT_TRUE(step);
  EXPECT_FALSE(step->timestamp);
  auto retry = step_metadata_from_blob(lfield(28, vfield(1, 3)) + lfield(28, lfield(2, vfield(2, 4))));
  ASSERT_TRUE(retry);
  ASSERT_EQ(retry->retry_usages.size(), 1u);
  EXPECT_FALSE(step_metadata_from_blob(lfield(28, "\x0B")));
}

TEST(AntigravityModels, NamesAndCandidates) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {"  Gemini 3.8 Flash (High) ", "gemini-3.8-flash-high"},
      {"Gemini 3.8 Flash (Thinking)", "gemini-3.8-flash"},
      {"Gemini 3.5 Flash (High)", "gemini-3.5-flash"},
      {"Claude Sonnet 4.5 (Thinking)", "claude-sonnet-4.5"},
      {"Mystery Model", "Mystery Model"},
      {"(x)", "(x)"},
      {"  ", std::nullopt},
      {"gemini 3 flash", "gemini-3.6-flash"},
      {"gemini-3.5-flash-low", "gemini-3.5-flash-medium"},
      {model_name_from_id(1026), "claude-opus-4-6"},
      {model_name_from_id(342), "gpt-oss-120b-medium"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_antigravity_model(c.in), c.out) << c.in;
  EXPECT_EQ(model_name_from_id(0), "antigravity-model-0");
  EXPECT_EQ(model_name_from_id(999), "antigravity-model-999");
  EXPECT_EQ(model_name_from_id(1000), "model_placeholder_m0");
  EXPECT_FALSE(gemini_flash_pricing_alias("gemini-3.8-flash"));
  auto ten = model_candidates("gemini-3.8-flash-high", 24);
  ASSERT_EQ(ten.size(), 10u);
  EXPECT_EQ(ten[1], "google/gemini-3.8-flash-high");
  EXPECT_EQ(ten[4], "openrouter/google/gemini-3.8-flash-high");
  EXPECT_EQ(ten[5], "gemini-3.8-flash");
  EXPECT_EQ(model_candidates("gemini-3.8-flash-high", 5).size(), 2u);
}

TEST(AntigravityEvents, SharesAndMerging) {
  std::vector<AntigravityUsageEvent> events;
  TimestampMap map;
  UsageEventContext ctx{std::nullopt, std::nullopt, std::nullopt, "s", std::nullopt, 7};
  ModelUsage zero;
  zero.response_id = "r0";
  append_usage_event(events, map, zero, ctx);
  EXPECT_TRUE(events.empty());
  ModelUsage a;
  a.output_tokens = 100;
  a.thinking_tokens = 30;
  a.response_tokens = 80;
  a.response_id = "r1";
  append_usage_event(events, map, a, ctx);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].output_total_tokens, 110u);
  EXPECT_EQ(events[0].output_tokens, 80u);
  EXPECT_EQ(events[0].thinking_tokens, 30u);
  EXPECT_EQ(events[0].model, "gemini-internal-model");
  EXPECT_EQ(events[0].timestamp_rank, 0);
  // A and B unrelated, C links both: one event remains with both keys.
  auto ev = [](std::vector<std::string> keys, std::uint64_t input, std::string model = "gemini-internal-model") {
    AntigravityUsageEvent e;
    e.identity_keys = std::move(keys);
    e.input_tokens = input;
    e.model = std::move(model);
    return e;
  };
  auto merged = merge_events({ev({"response:r1"}, 5), ev({"message:m2"}, 9), ev({"response:r1", "message:m2"}, 1, "m"),
                              ev({}, 3), ev({}, 3)});
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].input_tokens, 9u);
  EXPECT_EQ(merged[0].model, "m");
  EXPECT_EQ(merged[0].identity_keys.size(), 2u);
}

class AntigravityDb : public TempTree {
 protected:
  void make_db(const std::string& rel, bool with_generations, const std::vector<std::string>& gen_blobs = {},
               const std::vector<std::string>& step_blobs = {}) {
    write(rel, "");
    std::filesystem::remove(root / rel);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root / rel).c_str(), &db), SQLITE_OK);
    if (with_generations) sqlite3_exec(db, "CREATE TABLE gen_metadata (idx INTEGER, data BLOB)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE steps (idx INTEGER, metadata BLOB)", nullptr, nullptr, nullptr);
    auto insert = [&](const char* sql, int idx, const std::string& bytes) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
      sqlite3_bind_int(st, 1, idx);
      sqlite3_bind_blob(st, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_finalize(st);
    };
    for (std::size_t i = 0; i < gen_blobs.size(); ++i)
      insert("INSERT INTO gen_metadata VALUES (?1, ?2)", static_cast<int>(i), gen_blobs[i]);
    for (std::size_t i = 0; i < step_blobs.size(); ++i)
      insert("INSERT INTO steps VALUES (?1, ?2)", static_cast<int>(i), step_blobs[i]);
    sqlite3_close(db);
  }
};

TEST_F(AntigravityDb, LoadsSnapshotsAndSkipsBadOnes) {
  std::string usage = vfield(2, 1000) + vfield(3, 200) + lfield(11, "resp-1");
  std::string generation = lfield(1, lfield(4, usage) + lfield(19, "Gemini 3.8 Flash (High)") +
                                          lfield(9, lfield(4, ts(1772359200))));
  std::string step = lfield(9, usage) + lfield(24, vfield(7, 24));
  make_db("live/conversations/conv-a.db", true, {generation}, {step});
  make_db("backup/conversations/conv-a.db", true, {generation}, {});
  make_db("live/conversations/broken.db", false);
  write("live/conversations/empty.db", "");
  std::string dirs = (root / "live").string() + " , ," + (root / "backup").string();
  ScopedEnv env("ANTIGRAVITY_DATA_DIR", dirs.c_str());
  SharedArgs args;
  args.timezone = "UTC";
  auto load = load_entries_inner(args);
  ASSERT_EQ(load.entries.size(), 1u);  // one call seen three times
  const auto& e = load.entries[0];
  EXPECT_EQ(*e.session, "conv-a");
  EXPECT_EQ(e.entry.message.model, "gemini-3.8-flash-high");
  EXPECT_EQ(e.entry.message.id, "resp-1");
  EXPECT_EQ(e.timestamp, 1772359200000);  // the generation row's own time outranks the file time
  EXPECT_EQ(e.entry.message.usage.input_tokens, 1000u);
  ASSERT_EQ(load.skipped.size(), 2u);
  const auto* broken = std::get_if<Unreadable>(&load.skipped[0]);
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->reason.rfind("Failed to query Antigravity database: no such table: gen_metadata", 0), 0u);
  EXPECT_TRUE(std::holds_alternative<Uninitialized>(load.skipped[1]));
  {
    ScopedEnv none("ANTIGRAVITY_DATA_DIR", ",");
    EXPECT_TRUE(load_entries_inner(args).entries.empty());
  }
}

}  // namespace
}  // namespace meterra::antigravity
