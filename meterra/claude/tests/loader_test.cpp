#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include "meterra/claude/loader.hpp"
#include "meterra/claude/paths.hpp"
#include "meterra/testing/temp_tree.hpp"

namespace meterra::claude {
namespace {

using meterra::testing::ScopedEnv;
using meterra::testing::TempTree;
namespace fs = std::filesystem;

TEST(ClaudePaths, SessionParts) {
  struct Case {
    const char* path;
    const char* session;
    const char* project;
  };
  const Case cases[] = {
      {"/h/projects/p/s.jsonl", "s", "p"},
      {"/h/projects/p/s/subagents/a.jsonl", "s", "p"},
      {"/h/projects/p/x/y/z.jsonl", "y", "p/x"},
      {"/h/projects/s.jsonl", "s.jsonl", "Unknown Project"},
      {"/h/projects/p/.jsonl", "p", "Unknown Project"},
      {"/a/b.jsonl", "a", "/"},
  };
  for (const auto& c : cases) {
    auto parts = extract_session_parts(c.path);
    EXPECT_EQ(parts.session_id, c.session) << c.path;
    EXPECT_EQ(parts.project_path, c.project) << c.path;
  }
  EXPECT_EQ(project_dir_of("/h/projects/p/s.jsonl"), "p");
  EXPECT_EQ(project_dir_of("/h/x/s.jsonl"), "unknown");
}

class ClaudeTree : public TempTree {};

TEST_F(ClaudeTree, DataFolders) {
  fs::create_directories(root / "a/projects");
  fs::create_directories(root / "home/b/projects");
  ScopedEnv home("HOME", (root / "home").c_str());
  std::string value = " " + (root / "a").string() + " ,, ~/b," + (root / "a/projects").string();
  {
    ScopedEnv env("CLAUDE_CONFIG_DIR", value.c_str());
    auto roots = claude_data_dirs();
    ASSERT_TRUE(roots);
    EXPECT_EQ(*roots, (std::vector<Path>{root / "a", root / "home/b"}));
  }
  {
    std::string bad = (root / "home").string();
    ScopedEnv env("CLAUDE_CONFIG_DIR", bad.c_str());
    auto roots = claude_data_dirs();
    ASSERT_FALSE(roots);
    EXPECT_NE(roots.error().message.find("'projects/' directory itself: " + bad), std::string::npos);
  }
  {
    ScopedEnv env("CLAUDE_CONFIG_DIR", nullptr);
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_TRUE(claude_data_dirs()->empty());
    fs::create_directories(root / "home/.claude/projects");
    fs::create_directories(root / "home/.config/claude/projects");
    EXPECT_EQ(*claude_data_dirs(), (std::vector<Path>{root / "home/.config/claude", root / "home/.claude"}));
  }
}

TEST_F(ClaudeTree, SinceKeepsWholeSessions) {
  auto stamp = [](const Path& p, std::int64_t s) {
    struct utimbuf t {static_cast<time_t>(s), static_cast<time_t>(s)};
    ::utime(p.c_str(), &t);
  };
  Path main = write("projects/p/s1.jsonl", "{}\n");
  Path sub = write("projects/q/other.jsonl", R"({"sessionId":null})" "\n" R"({"sessionId":"s1"})" "\n");
  Path old = write("projects/p/s2.jsonl", "{}\n");
  stamp(main, 1000);
  stamp(old, 1000);
  stamp(sub, 5000);
  EXPECT_EQ(recorded_session_id(sub), "s1");
  auto r = since_files({main, old, sub}, 4000 * 1000);
  EXPECT_EQ(r.kept, (std::vector<Path>{main, sub}));
  EXPECT_EQ(r.skipped, (std::vector<Path>{old}));
}

TEST(ClaudeLoad, FixtureLogsIntoDedupedEntries) {
  std::string config = std::string(HY_TEST_FIXTURES) + "/config";
  ScopedEnv env("CLAUDE_CONFIG_DIR", config.c_str());
  for (bool sequential : {true, false}) {
    SharedArgs args;
    args.timezone = "UTC";
    args.offline = true;
    args.single_threaded = sequential;
    auto loaded = load_entries_inner(args);
    ASSERT_TRUE(loaded) << loaded.error().message;
    const auto& e = loaded->entries;
    ASSERT_EQ(e.size(), 5u);
    // msg_1 twice with one request id: the copy with more tokens, at the first place.
    EXPECT_EQ(*e[0].entry.message.id, "msg_1");
    EXPECT_EQ(e[0].entry.message.usage.output_tokens, 60u);
    EXPECT_GT(e[0].cost_usd, 0.0);
    EXPECT_EQ(*e[0].project_dir, "-work-app");
    EXPECT_EQ(e[0].date, "2026-03-01");
    // msg_2's version 2.1 is refused; msg_3 is recorded at 0.5 and runs fast.
    EXPECT_EQ(*e[1].entry.message.id, "msg_3");
    EXPECT_EQ(e[1].pricing_model, "claude-opus-4-1-fast");
    EXPECT_DOUBLE_EQ(e[1].cost_usd, 0.5);
    EXPECT_TRUE(e[1].has_reported_cost);
    EXPECT_EQ(*e[2].entry.message.id, "msg_3:advisor:0");
    EXPECT_EQ(e[2].pricing_model, "claude-haiku-4-5");
    EXPECT_FALSE(e[2].has_reported_cost);
    EXPECT_FALSE(e[3].pricing_model);  // <synthetic>
    EXPECT_EQ(e[3].limit_reset_at, 1772370000000);
    // The side-chain copy comes first; the main-chain copy replaces it in place.
    EXPECT_EQ(*e[4].entry.message.id, "msg_9");
    EXPECT_FALSE(e[4].entry.is_sidechain.value_or(false));
    EXPECT_EQ(*e[4].session, "sess-a");
  }
}

TEST_F(ClaudeTree, OddFilesDoNotBlockOrFail) {
  fs::create_directories(root / "projects/p");
  ASSERT_EQ(::mkfifo((root / "projects/p/fifo.jsonl").c_str(), 0600), 0);
  write("projects/p/s.jsonl", std::string(64, '{') + "\n");
  std::string config = root.string();
  ScopedEnv env("CLAUDE_CONFIG_DIR", config.c_str());
  SharedArgs args;
  args.offline = true;
  args.single_threaded = true;
  auto loaded = load_entries_inner(args);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->entries.empty());
}

}  // namespace
}  // namespace meterra::claude
