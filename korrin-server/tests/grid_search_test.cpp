#include <gtest/gtest.h>

#include "grid_test_support.hpp"

namespace korrin::panes {
namespace {
using testing::Term;
using testing::text_row;

std::vector<std::pair<Position, Position>> spans(const std::vector<Selection>& matches) {
  std::vector<std::pair<Position, Position>> out;
  for (const auto& m : matches) out.emplace_back(m.start, m.end);
  return out;
}

TEST(Search, RowMatching) {
  struct Case {
    const char* term;
    const char* row;
    bool ignore_case, whole_words;
    std::vector<std::pair<size_t, size_t>> found;
  } cases[] = {
      {"ab", "aab", false, false, {{1, 3}}},
      {"aa", "aaaa", false, false, {{0, 2}, {2, 4}}},
      {"\xc3\xa9", "caf\xc3\xa9", false, false, {{3, 4}}},
      {"ABC", "xabc", true, false, {{1, 4}}},
      {"\xc3\x89", "\xc3\xa9", true, false, {}},
      {"foo", "a foo b", false, true, {{2, 5}}},
      {"foo", "foo", false, true, {{0, 3}}},
      {"foo", "foobar", false, true, {}},
      {"foo", "_foo", false, true, {}},
      {"foo", "foo1", false, true, {}},
      {"x", "", false, false, {}},
  };
  for (const auto& c : cases) {
    SearchResult sr;
    sr.term = decode_utf8(c.term);
    sr.ignore_case = c.ignore_case;
    sr.whole_words = c.whole_words;
    Row row;
    for (char32_t ch : decode_utf8(c.row)) row.columns.push_back(TerminalCharacter::of(ch, {}));
    auto found = sr.search_row(0, row, {});
    std::vector<std::pair<size_t, size_t>> cols;
    for (const auto& m : found) cols.emplace_back(m.start.column, m.end.column);
    EXPECT_EQ(cols, c.found) << c.term << " in " << c.row;
  }
}

TEST(Search, MatchesAcrossWrappedRows) {
  Term t(3, 5);
  t << "xxxabcdyy";  // "xxxab" | "cdyy"
  t.grid.set_search_term("abcd");
  ASSERT_EQ(t.grid.search_results.matches.size(), 1u);
  EXPECT_EQ(spans(t.grid.search_results.matches)[0],
            (std::pair{Position{0, 3}, Position{1, 2}}));

  Term w(3, 5);
  w << "x foo" "bar";
  w.grid.search_results.whole_words = true;
  w.grid.search_results.term = decode_utf8("foo");
  w.grid.search_viewport();
  EXPECT_EQ(w.grid.search_results.matches.size(), 1u) << "a row's end is a word boundary";

  Term c(3, 5);
  c << "aaaaabb";
  c.grid.set_search_term("bb");
  ASSERT_EQ(c.grid.search_results.matches.size(), 1u) << "found once, by the continuation row";
  EXPECT_EQ(c.grid.search_results.matches[0].start, (Position{1, 0}));
}

TEST(Search, SteppingThroughTheHistory) {
  Term t(3, 10);
  t << "hit one\r\nx\r\nx\r\nx\r\nx\r\nhit two\r\nx\r\nx";
  t.grid.set_search_term("hit");
  EXPECT_FALSE(t.grid.search_results.matches.empty()) << "setting the term looked back for a match";
  EXPECT_FALSE(t.grid.search_results.active_match);
  t.grid.reset_viewport();
  t.grid.search_scrollbuffer(SearchDirection::Up);
  ASSERT_TRUE(t.grid.search_results.active_match);
  EXPECT_EQ(t.line(t.grid.search_results.active_match->start.line), "hit two");
  t.grid.search_scrollbuffer(SearchDirection::Up);
  ASSERT_TRUE(t.grid.search_results.active_match);
  EXPECT_EQ(t.line(t.grid.search_results.active_match->start.line), "hit one");
  EXPECT_TRUE(t.grid.is_scrolled);

  const auto before = t.grid.viewport.front().text();
  const auto active = t.grid.search_results.active_match;
  t.grid.search_scrollbuffer(SearchDirection::Up);
  EXPECT_EQ(t.grid.viewport.front().text(), before) << "no wrap: the viewport comes back";
  EXPECT_EQ(t.grid.search_results.active_match, active);

  t.grid.toggle_wrap_around();
  t.grid.search_scrollbuffer(SearchDirection::Up);
  ASSERT_TRUE(t.grid.search_results.active_match);
  EXPECT_EQ(t.line(t.grid.search_results.active_match->start.line), "hit two");
  EXPECT_FALSE(t.grid.is_scrolled);
}

TEST(Search, WrapDownGoesToTheTopOfTheHistory) {
  Term t(3, 10);
  t << "x\r\nhit a\r\nx\r\nx\r\nx\r\nx\r\nhit b";
  t.grid.search_results.term = decode_utf8("hit");
  t.grid.search_results.wrap_around = true;
  t.grid.search_viewport();
  t.grid.search_scrollbuffer(SearchDirection::Down);
  ASSERT_EQ(t.line(t.grid.search_results.active_match->start.line), "hit b");
  t.grid.search_scrollbuffer(SearchDirection::Down);
  ASSERT_TRUE(t.grid.search_results.active_match);
  EXPECT_EQ(t.grid.search_results.active_match->start.line, 0);
  EXPECT_EQ(t.line(0), "hit a");
}

TEST(Search, TogglesAndReset) {
  Term t(3, 20);
  t << "Abc abc";
  t.grid.set_search_term("abc");
  ASSERT_EQ(t.grid.search_results.matches.size(), 1u);
  t.grid.search_scrollbuffer(SearchDirection::Down);
  t.grid.toggle_ignore_case();
  EXPECT_EQ(t.grid.search_results.matches.size(), 2u);
  EXPECT_TRUE(t.grid.search_results.active_match) << "an equal match is still there";
  t.grid.toggle_whole_words();
  EXPECT_FALSE(t.grid.search_results.active_match);
  t.grid.reset_search();
  EXPECT_FALSE(t.grid.search_results.ignore_case || t.grid.search_results.whole_words ||
               t.grid.search_results.wrap_around);
  EXPECT_TRUE(t.grid.search_results.matches.empty());
}

}  // namespace
}  // namespace korrin::panes
