#include <gtest/gtest.h>

#include <random>

#include "meterra/fast.hpp"

namespace meterra {
namespace {

std::vector<std::string> all_lines(std::string_view buffer) {
  std::vector<std::string> out;
  ByteLines lines(buffer);
  while (auto line = lines.next()) out.emplace_back(*line);
  return out;
}

TEST(ByteLinesTest, SplitsAtLineFeedsOnly) {
  using V = std::vector<std::string>;
  EXPECT_EQ(all_lines(std::string_view("a\r\n\nb", 5)), (V{"a\r", "", "b"}));
  EXPECT_EQ(all_lines(""), V{});
  EXPECT_EQ(all_lines("one\n"), V{"one"});
  EXPECT_EQ(all_lines("\n\n"), (V{"", ""}));
  std::string long_line(100, 'x');
  EXPECT_EQ(all_lines(long_line + "\n" + long_line), (V{long_line, long_line}));
}

TEST(LinePrefilterTest, ModesAnyAndAll) {
  LinePrefilter all({"x", "y"}, false);
  LinePrefilter any({"x", "y"}, true);
  EXPECT_FALSE(all.matches("just x"));
  EXPECT_TRUE(any.matches("just x"));
  EXPECT_TRUE(all.matches("x and y"));
  EXPECT_FALSE(LinePrefilter({}, true).matches("anything"));
  EXPECT_TRUE(LinePrefilter({}, false).matches("anything"));
  EXPECT_FALSE(LinePrefilter({"longer than the line"}, true).matches("short"));
  LinePrefilter quoted({"\"turn_completed\""}, true);
  EXPECT_TRUE(quoted.matches(R"({"type":"turn_completed","usage":{}})"));
  EXPECT_FALSE(quoted.matches(R"({"type":"turn_completed_x"})"));
}

// The vector search must agree with a plain search at every position,
// including needles that straddle the 16-byte blocks and the line's end.
TEST(LinePrefilterTest, AgreesWithPlainSearch) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> letter('a', 'c');
  for (int round = 0; round < 2000; ++round) {
    std::string hay(static_cast<std::size_t>(rng() % 70), ' ');
    for (char& c : hay) c = static_cast<char>(letter(rng));
    std::string needle(1 + rng() % 5, ' ');
    for (char& c : needle) c = static_cast<char>(letter(rng));
    bool expected = hay.find(needle) != std::string::npos;
    ASSERT_EQ(SubstringSearcher(needle).found_in(hay), expected) << hay << " / " << needle;
  }
}

TEST(SuffixString, AppendsFast) {
  EXPECT_EQ(suffix_string("claude-opus-4-6"), "claude-opus-4-6-fast");
  EXPECT_EQ(suffix_string(""), "-fast");
}

}  // namespace
}  // namespace meterra
