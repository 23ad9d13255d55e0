#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include "meterra/codex/paths.hpp"
#include "meterra/testing/temp_tree.hpp"

namespace meterra::codex {
namespace {

using meterra::testing::ScopedEnv;
using meterra::testing::TempTree;
namespace fs = std::filesystem;

TEST(CodexHomes, FromEnvironment) {
  {
    ScopedEnv env("CODEX_HOME", " /a ,, /b ");
    auto homes = codex_home_paths();
    ASSERT_TRUE(homes);
    EXPECT_EQ(*homes, (std::vector<Path>{"/a", "/b"}));
  }
  {
    ScopedEnv env("CODEX_HOME", ",");
    EXPECT_TRUE(codex_home_paths()->empty());
  }
  {
    ScopedEnv codex("CODEX_HOME", nullptr);
    ScopedEnv home("HOME", "/u");
    EXPECT_EQ(*codex_home_paths(), (std::vector<Path>{"/u/.codex"}));
  }
  {
    ScopedEnv codex("CODEX_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    ScopedEnv profile("USERPROFILE", nullptr);
    ScopedEnv drive("HOMEDRIVE", nullptr);
    auto homes = codex_home_paths();
    ASSERT_FALSE(homes);
    EXPECT_EQ(homes.error().message, "home directory is not set");
  }
}

TEST(CodexRolloutNames, Table) {
  for (const char* yes : {"a.jsonl", "a.jsonl.zst", ".a.jsonl"}) EXPECT_TRUE(is_rollout_file(yes)) << yes;
  for (const char* no : {".jsonl", ".jsonl.zst", "a.JSONL", "a.json", "a.zst", ".."})
    EXPECT_FALSE(is_rollout_file(no)) << no;
  EXPECT_EQ(uncompressed_rollout_path("d/r.jsonl.zst"), Path("d/r.jsonl"));
  EXPECT_EQ(uncompressed_rollout_path("d/r.zst"), Path("d/r.zst"));
}

TEST_F(TempTree, ListingSortsDropsTwinsAndLinks) {
  write("s/b/r.jsonl.zst", "x");
  write("s/b/r.jsonl", "x");
  write("s/a/only.jsonl.zst", "x");
  write("other/t.jsonl", "x");
  fs::create_directory_symlink(root / "other", root / "s/linked");
  fs::create_symlink(root / "other/t.jsonl", root / "s/link.jsonl");
  auto files = collect_codex_usage_files(root / "s");
  EXPECT_EQ(files, (std::vector<Path>{root / "s/a/only.jsonl.zst", root / "s/b/r.jsonl"}));
}

TEST_F(TempTree, DatePrefilterUsesFolderDatesAndModificationTimes) {
  auto stamp = [](const Path& p, std::int64_t epoch_seconds) {
    struct utimbuf t {static_cast<time_t>(epoch_seconds), static_cast<time_t>(epoch_seconds)};
    ::utime(p.c_str(), &t);
  };
  constexpr std::int64_t MARCH_2 = 1772409600;  // 2026-03-02T00:00:00Z
  Path old_untouched = write("s/2026/03/01/a.jsonl", "x");
  Path old_touched = write("s/x/2026/03/01/b.jsonl", "x");
  Path day_after = write("s/2026/03/02/c.jsonl", "x");
  Path two_after = write("s/2026/03/03/d.jsonl", "x");
  Path not_a_date = write("s/2026/13/01/e.jsonl", "x");
  Path undated = write("s/f.jsonl", "x");
  stamp(old_untouched, MARCH_2 - 1);
  stamp(old_touched, MARCH_2 + 3600);
  std::vector<Path> all = {old_untouched, old_touched, day_after, two_after, not_a_date, undated};

  SharedArgs since;
  since.since = "20260302";
  since.timezone = "UTC";
  EXPECT_EQ(filter_codex_usage_files(root / "s", all, since),
            (std::vector<Path>{old_touched, day_after, two_after, not_a_date, undated}));

  SharedArgs until;
  until.until = "20260301";
  until.timezone = "UTC";
  EXPECT_EQ(filter_codex_usage_files(root / "s", all, until),
            (std::vector<Path>{old_untouched, old_touched, day_after, not_a_date, undated}));

  SharedArgs malformed;
  malformed.since = "2026030";
  malformed.until = "20260230";
  EXPECT_EQ(filter_codex_usage_files(root / "s", all, malformed), all);
  EXPECT_EQ(folder_date(root / "s", old_touched), IsoDate::from_ymd(2026, 3, 1));
  EXPECT_FALSE(folder_date(root / "s", not_a_date));
}

TEST_F(TempTree, OpeningFindsTheTwin) {
  Path zst = write_zst("r.jsonl.zst", "{}\n");
  auto opened = open_rollout_reader(root / "r.jsonl");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->path, zst);
  std::string_view line;
  ASSERT_EQ(opened->source->next(line), adapter::LineStatus::Line);
  EXPECT_EQ(line, "{}");
  Path plain = write("p.jsonl", "a");
  auto back = open_rollout_reader(root / "p.jsonl.zst");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->path, plain);
  EXPECT_FALSE(open_rollout_reader(root / "none.jsonl"));
}

}  // namespace
}  // namespace meterra::codex
