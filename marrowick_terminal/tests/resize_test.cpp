#include <gtest/gtest.h>

#include "harness.hpp"

namespace marrowick_terminal {
namespace {

using testing::Harness;

void resize(Harness& h, std::size_t lines, std::size_t columns) { h.term->resize(SizeInfo{lines, columns, 8.0f, 16.0f}); }

TEST(Resize, LinesTable) {
  {
    Harness h(10, 4, 10);
    for (int i = 0; i < 10; ++i) h.feed(std::to_string(i) + (i < 9 ? "\r\n" : ""));
    h.feed("\x1b[8H");
    resize(h, 5, 4);
    EXPECT_EQ(h.rows(), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(h.cursor().line, 4);
  }
  {
    Harness h(5, 4, 10);
    for (int i = 0; i < 7; ++i) h.feed(std::to_string(i) + (i < 6 ? "\r\n" : ""));
    ASSERT_EQ(h.term->history_size(), 2u);
    resize(h, 8, 4);
    EXPECT_EQ(h.term->history_size(), 0u);
    EXPECT_EQ(h.screen(), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", ""}));
    EXPECT_EQ(h.cursor().line, 6);
  }
}

TEST(Resize, ReflowShrinkAndGrowBack) {
  Harness h(3, 6, 10);
  h.feed("abcdef\r\n");
  resize(h, 3, 4);
  // The wrapped row pushes the text up into the history; the cursor stays
  // on the line below it.
  EXPECT_EQ(h.rows(), (std::vector<std::string>{"abcd", "ef", "", ""}));
  EXPECT_EQ(h.cell_json({-1, 3})["flags"], "WRAPLINE");
  EXPECT_EQ(h.cursor(), (Point{1, 0}));
  resize(h, 3, 6);
  EXPECT_EQ(h.rows(), (std::vector<std::string>{"abcdef", "", ""}));
  EXPECT_EQ(h.cursor(), (Point{1, 0}));
}

TEST(Resize, WrapPendingCursorKeepsItsPlace) {
  Harness h(3, 6, 10);
  h.feed("\r\nabcdef");
  ASSERT_TRUE(h.term->grid().cursor.wrap_pending);
  resize(h, 3, 8);
  EXPECT_EQ(h.screen(), (std::vector<std::string>{"", "abcdef", ""}));
  EXPECT_EQ(h.cursor(), (Point{1, 6}));
  EXPECT_FALSE(h.term->grid().cursor.wrap_pending);
}

TEST(Resize, WideCharMovesToNextRow) {
  Harness h(3, 6, 10);
  h.feed("abc\xe4\xb8\xad\r\n");
  resize(h, 3, 4);
  EXPECT_EQ(h.rows(), (std::vector<std::string>{"abc", "\xe4\xb8\xad", "", ""}));
  EXPECT_EQ(h.cell_json({-1, 3})["flags"], "WRAPLINE | LEADING_WIDE_CHAR_SPACER");
  EXPECT_EQ(h.cell_json({0, 0})["flags"], "WIDE_CHAR");
  resize(h, 3, 6);
  EXPECT_EQ(h.rows(), (std::vector<std::string>{"abc\xe4\xb8\xad", "", ""}));
}

TEST(Resize, AlternateScreenCutsWithoutReflow) {
  Harness h(2, 6, 10);
  h.feed("\x1b[?1049habcdef");
  resize(h, 2, 3);
  EXPECT_EQ(h.screen(), (std::vector<std::string>{"abc", ""}));
  EXPECT_EQ(h.cursor().column, 2u);
  resize(h, 2, 5);
  EXPECT_EQ(h.screen(), (std::vector<std::string>{"abc", ""}));
}

TEST(Resize, TabStopsAndSelection) {
  Harness h(3, 10);
  EXPECT_TRUE(h.term->tab_stop(0));
  EXPECT_TRUE(h.term->tab_stop(8));
  EXPECT_FALSE(h.term->tab_stop(7));
  h.feed("\x1b[4G\x1bH\x1b[9G\x1b[g");
  resize(h, 3, 20);
  EXPECT_TRUE(h.term->tab_stop(3));
  EXPECT_FALSE(h.term->tab_stop(8));
  EXPECT_TRUE(h.term->tab_stop(16));

  h.term->selection_mut() = Selection(SelectionKind::Normal, {1, 1}, CellSide::Left);
  resize(h, 4, 20);
  EXPECT_TRUE(h.term->selection());
  resize(h, 4, 10);
  EXPECT_FALSE(h.term->selection());
}

TEST(Resize, UnchangedSizeKeepsDamage) {
  Harness h(3, 10);
  h.term->reset_damage();
  resize(h, 3, 10);
  EXPECT_FALSE(h.term->damage().full);
}

}  // namespace
}  // namespace marrowick_terminal
