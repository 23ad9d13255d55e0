#include <gtest/gtest.h>

#include "meterra/spellings.hpp"

namespace meterra {
namespace {

TEST(DashSpelling, ReplacesDotsAndAtSignsOnly) {
  EXPECT_EQ(dash_spelling("claude-opus-4.5"), "claude-opus-4-5");
  EXPECT_EQ(dash_spelling("claude-sonnet-4-5@20250929"), "claude-sonnet-4-5-20250929");
  EXPECT_EQ(dash_spelling("Claude-Opus"), "Claude-Opus");
}

TEST(BuiltinAlias, ThreeFixedIdsCaseSensitive) {
  EXPECT_EQ(builtin_alias("gpt-5.6"), "gpt-5.6-sol");
  EXPECT_EQ(builtin_alias("gpt-5.3-spark"), "gpt-5.3-codex-spark");
  EXPECT_EQ(builtin_alias("gpt-reserve"), "gpt-5.6-luna");
  EXPECT_FALSE(builtin_alias("GPT-5.6"));
}

TEST(ExactOnlyKeysTest, SharedSpellingBecomesAmbiguousAndRecovers) {
  ExactOnlyKeys keys;
  keys.insert("gpt-5.4");
  EXPECT_EQ(keys.id_spelled_by("gpt-5-4"), "gpt-5.4");
  keys.insert("gpt-5-4");
  EXPECT_TRUE(keys.contains_any_spelling("gpt-5@4"));
  EXPECT_FALSE(keys.id_spelled_by("gpt-5-4"));
  keys.remove("gpt-5.4");
  EXPECT_EQ(keys.id_spelled_by("gpt-5.4"), "gpt-5-4");
  keys.remove("gpt-5-4");
  EXPECT_FALSE(keys.contains_any_spelling("gpt-5.4"));
  keys.remove("never-there");
  EXPECT_TRUE(keys.keys().empty());
}

TEST(ExactOnlyKeysTest, OtherSpellingFindsTheKey) {
  ExactOnlyKeys keys;
  keys.insert("claude-opus-4-5");
  EXPECT_TRUE(keys.contains_any_spelling("claude-opus-4.5"));
  EXPECT_EQ(keys.id_spelled_by("claude-opus-4.5"), "claude-opus-4-5");
  EXPECT_FALSE(keys.contains_any_spelling("claude-opus-4-6"));
}

TEST(MatchesModelSuffix, LastOccurrenceDecides) {
  struct Case {
    const char* id;
    const char* suffix;
    bool expected;
  };
  const Case cases[] = {
      {"gpt-5.5-codex-fast", "codex", true},
      {"gpt-5-codexx", "codex", false},
      {"anything", "", true},
      {"claude-opus-4-6x-claude-opus-4-6", "claude-opus-4-6", true},
      {"claude-opus-4-6-claude-opus-4-6x", "claude-opus-4-6", false},
      {"short", "longer-suffix", false},
  };
  for (const auto& c : cases) EXPECT_EQ(matches_model_suffix(c.id, c.suffix), c.expected) << c.id << " " << c.suffix;
}

}  // namespace
}  // namespace meterra
