#include <gtest/gtest.h>

#include "meterra/claude/loader.hpp"

namespace meterra::claude {
namespace {

LoadedEntry make(const std::string& id, const std::string& session, const std::string& ts, std::uint64_t input,
                 std::optional<std::string> request = std::nullopt, bool sidechain = false, bool fast = false) {
  LoadedEntry e;
  e.entry.message.id = id;
  e.entry.session_id = session;
  e.entry.timestamp = ts;
  e.entry.request_id = std::move(request);
  if (sidechain) e.entry.is_sidechain = true;
  e.entry.message.usage.input_tokens = input;
  if (fast) e.entry.message.usage.speed = Speed::Fast;
  return e;
}

std::vector<std::uint64_t> kept_inputs(std::vector<LoadedEntry> entries) {
  ClaudeLoadedFile f;
  f.entries = std::move(entries);
  std::vector<ClaudeLoadedFile> files;
  files.push_back(std::move(f));
  std::vector<std::uint64_t> out;
  for (const auto& e : dedupe_entries(std::move(files)).entries) out.push_back(e.entry.message.usage.input_tokens);
  return out;
}

TEST(ClaudeDedupe, Rules) {
  using V = std::vector<std::uint64_t>;
  EXPECT_EQ(kept_inputs({make("x", "s", "t1", 1, "r"), make("x", "s2", "t2", 5, "r")}), (V{5}));
  EXPECT_EQ(kept_inputs({make("msg_1", "s", "t1", 1), make("msg_1", "s", "t2", 2)}), (V{2}));
  EXPECT_EQ(kept_inputs({make("abc", "s", "t1", 1), make("abc", "s", "t2", 2)}), (V{1, 2}));
  EXPECT_EQ(kept_inputs({make("abc", "s", "t1", 1), make("abc", "s", "t1", 2)}), (V{2}));
  EXPECT_EQ(kept_inputs({make("abc", "s", "t1", 1), make("abc", "s2", "t1", 2)}), (V{1, 2}));
  // Side chain first, main chain later: the main-chain copy stays, at the first place.
  EXPECT_EQ(kept_inputs({make("abc", "s", "t1", 9, std::nullopt, true), make("zz", "s", "t", 3),
                         make("abc", "s", "t1", 1)}),
            (V{1, 3}));
  EXPECT_EQ(kept_inputs({make("abc", "s", "t1", 1), make("abc", "s", "t1", 9, std::nullopt, true)}), (V{1}));
  // Equal totals: a copy that records a speed replaces one that does not.
  auto tie = kept_inputs({make("x", "s", "t", 4, "r"), make("x", "s", "t", 4, "r", false, true)});
  ASSERT_EQ(tie.size(), 1u);
  LoadedEntry no_id;
  EXPECT_EQ(kept_inputs({no_id, no_id}).size(), 2u);
}

}  // namespace
}  // namespace meterra::claude
