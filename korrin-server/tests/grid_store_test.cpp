#include <gtest/gtest.h>

#include "grid_test_support.hpp"

namespace korrin::panes {
namespace {
using testing::ScopedScrollbackLimit;
using testing::Term;
using testing::text_row;

TEST(Scrollback, HugeLogicalLineKeepsItsNewestPart) {
  ScopedScrollbackLimit limit(10000);
  Term t(24, 80);
  t.grid.bounded_push(text_row("old"));
  Row huge(false);
  huge.columns.assign(900000, TerminalCharacter::empty());
  huge.columns.back().character = U'z';
  t.grid.bounded_push(std::move(huge));
  ASSERT_EQ(t.grid.lines_above.size(), 1u);
  EXPECT_EQ(t.grid.lines_above.back().width(), 800000u);
  EXPECT_TRUE(t.grid.lines_above.back().is_canonical);
  EXPECT_EQ(t.grid.lines_above.back().columns.back().character, U'z');
  EXPECT_EQ(t.grid.scrollback_buffer_lines, 10000u);
}

TEST(Scrollback, BoundedByRowsAndByScreenLines) {
  ScopedScrollbackLimit limit(3);
  Term t(5, 10);
  for (auto s : {"a", "b", "c", "d"}) t.grid.bounded_push(text_row(s));
  ASSERT_EQ(t.grid.lines_above.size(), 3u);
  EXPECT_EQ(t.grid.lines_above.front().text(), "b");

  Term u(5, 10);
  u.grid.bounded_push(text_row("x"));
  u.grid.bounded_push(text_row("y"));
  u.grid.bounded_push(text_row(std::string(30, 'w')));
  ASSERT_EQ(u.grid.lines_above.size(), 1u);
  EXPECT_EQ(u.grid.scrollback_buffer_lines, 3u);
}

TEST(Scrollback, LimitZeroKeepsNothing) {
  ScopedScrollbackLimit limit(0);
  Term t(3, 10);
  t << "1\r\n2\r\n3\r\n4\r\n5";
  EXPECT_TRUE(t.grid.lines_above.empty());
  EXPECT_EQ(t.grid.scrollback_buffer_lines, 0u);
  EXPECT_EQ(t.line(2), "5");
}

TEST(Scrollback, WrappedLineEntersAsOneRowAndIsCountedOnce) {
  Term t(2, 10);
  t << std::string(30, 'a') << "\r\nb\r\nc";
  ASSERT_EQ(t.grid.lines_above.size(), 1u);
  EXPECT_EQ(t.grid.lines_above[0].width(), 30u);
  EXPECT_EQ(t.grid.scrollback_buffer_lines, 3u);
  EXPECT_EQ(t.line(0), "b");
}

TEST(Scrollback, BringingBackALongLineSplitsOffItsLastPiece) {
  Term t(3, 80);
  t.grid.lines_above.push_back(text_row(std::string(200, 'q')));
  const size_t gained = t.grid.transfer_rows_from_lines_above_to_viewport(1);
  EXPECT_EQ(gained, 1u);
  EXPECT_EQ(t.grid.viewport.front().width(), 40u);
  ASSERT_EQ(t.grid.lines_above.size(), 1u);
  EXPECT_EQ(t.grid.lines_above.back().width(), 160u);
}

TEST(Scrollback, LogicalLineOfAContinuationStartsAtTheTop) {
  Term t(4, 5);
  t << std::string(12, 'x') << "\r\nend";
  t.grid.viewport[0].is_canonical = false;
  auto line = t.grid.collect_and_build_logical_line(1);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->first_row, 0u);
  EXPECT_EQ(line->row_count, 3u);
  EXPECT_EQ(line->text, std::string(12, 'x'));
  EXPECT_EQ(line->row_starts[1], (std::pair<size_t, size_t>{1, 5}));
  EXPECT_FALSE(t.grid.collect_and_build_logical_line(9));
}

}  // namespace
}  // namespace korrin::panes
