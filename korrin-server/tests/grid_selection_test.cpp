#include <gtest/gtest.h>

#include "grid_test_support.hpp"

namespace korrin::panes {
namespace {
using testing::Term;
using namespace std::chrono_literals;

struct Clicker {
  Grid& grid;
  Clock::time_point now = Clock::now();
  void click(Position p, std::chrono::milliseconds after = 0ms) {
    now += after;
    grid.start_selection_at(p, now);
  }
};

TEST(Selection, PressAndReleaseAtOneCellSelectNothing) {
  Term t(3, 20);
  t << "hello";
  t.grid.start_selection(Position{0, 1});
  t.grid.end_selection(Position{0, 1});
  EXPECT_FALSE(t.grid.get_selected_text());
}

TEST(Selection, DoubleClickSelectsWords) {
  struct Case {
    size_t column;
    Position start, end;
  } cases[] = {
      {3, {0, 2}, {0, 5}},  // foo
      {1, {0, 1}, {0, 2}},  // the space
      {5, {0, 5}, {0, 6}},  // the bracket
  };
  for (const auto& c : cases) {
    Term t(3, 20);
    t << "a foo(b)";
    Clicker k{t.grid};
    k.click(Position{0, c.column});
    k.click(Position{0, c.column}, 100ms);
    EXPECT_EQ(t.grid.selection.start, c.start) << c.column;
    EXPECT_EQ(t.grid.selection.end, c.end) << c.column;
  }
}

TEST(Selection, WordsAcrossWrappedRows) {
  Term t(3, 6);
  t << "ab cdefgh ij";  // rows: "ab cde" | "fgh ij"
  Clicker k{t.grid};
  k.click(Position{1, 1});
  k.click(Position{1, 1}, 50ms);
  EXPECT_EQ(t.grid.selection.start, (Position{0, 3}));
  EXPECT_EQ(t.grid.selection.end, (Position{1, 3}));
  EXPECT_EQ(t.grid.get_selected_text(), "cdefgh");
  auto word = t.grid.word_around_position(Position{0, 4});
  ASSERT_TRUE(word);
  EXPECT_EQ(word->second, (Position{1, 3}));
}

TEST(Selection, TripleClickSelectsTheLogicalLine) {
  Term t(4, 5);
  t << "0123456789abc\r\nz";
  for (Line row : {0, 1, 2}) {
    Clicker k{t.grid};
    for (int i = 0; i < 3; ++i) k.click(Position{row, 1}, 10ms);
    EXPECT_EQ(t.grid.selection.start, (Position{0, 0})) << row;
    EXPECT_EQ(t.grid.selection.end, (Position{2, 3})) << row;
    t.grid.start_selection_at(Position{3, 0}, k.now + 1s);
  }
}

TEST(Selection, ClickCountsCycle) {
  Term t(2, 20);
  t << "word here";
  Clicker k{t.grid};
  const Position p{0, 1};
  std::vector<size_t> counts;
  for (int i = 0; i < 6; ++i) {
    k.click(p, 100ms);
    counts.push_back(t.grid.click_count);
  }
  EXPECT_EQ(counts, (std::vector<size_t>{1, 2, 3, 0, 1, 2}));
  EXPECT_EQ(t.grid.selection.end, (Position{0, 4})) << "the sixth click selects a word again";
  k.click(p, 401ms);
  EXPECT_EQ(t.grid.click_count, 1u);
  k.click(Position{0, 2}, 10ms);
  EXPECT_EQ(t.grid.click_count, 1u);
}

TEST(Selection, ReleaseAfterDoubleClickKeepsTheWord) {
  Term t(2, 20);
  t << "word here";
  Clicker k{t.grid};
  k.click(Position{0, 1});
  k.click(Position{0, 1}, 10ms);
  t.grid.end_selection(Position{0, 8});
  EXPECT_EQ(t.grid.get_selected_text(), "word");
  EXPECT_FALSE(t.grid.selection.in_progress);
}

TEST(Selection, DragToTheCurrentEndChangesNothing) {
  Term t(5, 20);
  t.grid.start_selection(Position{1, 1});
  t.grid.update_selection(Position{2, 2});
  t.grid.output_buffer.clear();
  t.grid.should_render = false;
  t.grid.update_selection(Position{2, 2});
  EXPECT_FALSE(t.grid.output_buffer.has_changes());
  EXPECT_FALSE(t.grid.should_render);
}

TEST(Selection, SelectedText) {
  Term t(5, 20);
  t << "hello world\r\nsecond line\r\nthird";
  t.grid.start_selection(Position{0, 6});
  t.grid.end_selection(Position{2, 3});
  EXPECT_EQ(t.grid.get_selected_text(), "world\nsecond line\nthi");

  Term w(4, 5);
  w << "abcdefgh";
  w.grid.start_selection(Position{0, 2});
  w.grid.end_selection(Position{1, 2});
  EXPECT_EQ(w.grid.get_selected_text(), "cdefg") << "no line feed at a wrap";

  Term s(4, 10);
  s << "a   \r\n     \r\nb";
  s.grid.start_selection(Position{0, 0});
  s.grid.end_selection(Position{2, 1});
  EXPECT_EQ(s.grid.get_selected_text(), "a\n\nb");

  Term wide(2, 10);
  wide << "abcd\xe4\xb8\xadx";
  wide.grid.start_selection(Position{0, 0});
  wide.grid.end_selection(Position{0, 5});
  EXPECT_EQ(wide.grid.get_selected_text(), "abcd\xe4\xb8\xad");
  wide.grid.start_selection(Position{0, 5});
  wide.grid.end_selection(Position{0, 7});
  EXPECT_EQ(wide.grid.get_selected_text(), "x");
}

TEST(Selection, ReachesIntoTheScrollback) {
  Term t(2, 10);
  t << "old\r\nmid\r\nnew";
  t.grid.start_selection(Position{-1, 0});
  t.grid.end_selection(Position{1, 3});
  EXPECT_EQ(t.grid.get_selected_text(), "old\nmid\nnew");
}

TEST(Selection, ResetMarksOldLinesAndLineZero) {
  Term t(10, 10);
  t.grid.start_selection(Position{3, 0});
  t.grid.end_selection(Position{6, 2});
  t.grid.output_buffer.clear();
  t.grid.reset_selection();
  std::vector<size_t> marked = t.grid.output_buffer.changed_lines();
  std::sort(marked.begin(), marked.end());
  EXPECT_EQ(marked, (std::vector<size_t>{0, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace korrin::panes
