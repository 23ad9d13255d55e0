#include <gtest/gtest.h>

#include "harness.hpp"
#include "marrowick_terminal/search.hpp"

namespace marrowick_terminal {
namespace {

using testing::Harness;

std::unique_ptr<RegexSearch> compile(const std::string& pattern) {
  std::string error;
  auto s = RegexSearch::create(pattern, &error);
  EXPECT_TRUE(s) << error;
  return s;
}

TEST(Search, LeftwardReachesTheTopOfALongHistory) {
  Harness h(35, 80, 5000);
  std::string out = "needle\r\n";
  for (int i = 1; i <= 1500; ++i) out += std::to_string(i) + "\r\n";
  h.feed(out + "READY");
  auto re = compile("needle");
  const Line top = h.term->top_line();
  auto near = h.term->search_next(*re, h.cursor(), Direction::Left, CellSide::Left, std::size_t{1000});
  EXPECT_EQ(near, std::nullopt) << "beyond the line limit";
  auto far = h.term->search_next(*re, h.cursor(), Direction::Left, CellSide::Left, std::nullopt);
  ASSERT_TRUE(far);
  EXPECT_EQ(far->start, (Point{top, 0}));
}

TEST(Search, NextMatchTable) {
  Harness h(4, 10, 10);
  h.feed("foo Bar\r\nabcdefghijkl\r\nbar baz");
  struct Case {
    const char* name;
    std::string pattern;
    Point origin;
    Direction direction;
    std::optional<std::size_t> max_lines;
    std::optional<SearchMatch> expected;
  };
  const std::vector<Case> cases = {
      {"lower-case pattern ignores case", "bar", {0, 0}, Direction::Right, std::nullopt,
       SearchMatch{{0, 4}, {0, 6}}},
      {"capital makes case matter", "Bar", {0, 5}, Direction::Right, std::nullopt, SearchMatch{{0, 4}, {0, 6}}},
      {"next after origin", "bar", {0, 5}, Direction::Right, std::nullopt, SearchMatch{{3, 0}, {3, 2}}},
      {"wrapped word found whole", "jk", {0, 0}, Direction::Right, std::nullopt, SearchMatch{{1, 9}, {2, 0}}},
      {"wraps to top", "foo", {3, 4}, Direction::Right, std::nullopt, SearchMatch{{0, 0}, {0, 2}}},
      {"leftward", "ba", {3, 6}, Direction::Left, std::nullopt, SearchMatch{{3, 4}, {3, 5}}},
      {"leftward from line start", "ba", {3, 0}, Direction::Left, std::nullopt, SearchMatch{{3, 0}, {3, 1}}},
      {"empty matches ignored", "x*", {0, 0}, Direction::Right, std::nullopt, std::nullopt},
      {"line limit zero covers one line", "baz", {0, 0}, Direction::Right, std::size_t{0}, std::nullopt},
      {"no match across unwrapped line end", "barabc", {0, 0}, Direction::Right, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto s = compile(c.pattern);
    EXPECT_EQ(h.term->search_next(*s, c.origin, c.direction, CellSide::Left, c.max_lines), c.expected) << c.name;
  }
}

TEST(Search, InvalidPatternReportsError) {
  std::string error;
  EXPECT_FALSE(RegexSearch::create("(", &error));
  EXPECT_FALSE(error.empty());
}

TEST(Search, BracketsInlineAndSemantic) {
  Harness h(2, 12);
  h.feed("(a(b)c)\r\nfoo bar");
  EXPECT_EQ(h.term->bracket_search({0, 0}), (Point{0, 6}));
  EXPECT_EQ(h.term->bracket_search({0, 6}), (Point{0, 0}));
  EXPECT_EQ(h.term->bracket_search({0, 1}), std::nullopt);
  const auto miss = h.term->inline_search_right({1, 0}, U"z");
  EXPECT_FALSE(miss.found);
  EXPECT_EQ(miss.point, (Point{1, 11}));
  const auto hit = h.term->inline_search_right({1, 0}, U"r");
  EXPECT_TRUE(hit.found);
  EXPECT_EQ(hit.point, (Point{1, 6}));
  EXPECT_EQ(h.term->semantic_search_left({1, 5}), (Point{1, 4}));
  EXPECT_EQ(h.term->semantic_search_right({1, 0}), (Point{1, 2}));
}

TEST(Search, MatchesOverWideChars) {
  Harness h(1, 10);
  h.feed("x\xe4\xb8\xadx");
  auto s = compile("\xe4\xb8\xad");
  EXPECT_EQ(h.term->search_next(*s, {0, 0}, Direction::Right, CellSide::Left, std::nullopt), (SearchMatch{{0, 1}, {0, 2}}));
}

}  // namespace
}  // namespace marrowick_terminal
