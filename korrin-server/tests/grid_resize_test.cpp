#include <gtest/gtest.h>

#include "grid_test_support.hpp"

namespace korrin::panes {
namespace {
using testing::Term;

TEST(GridResize, WideningJoinsAWrappedLineAndMovesTheCursor) {
  Term t(5, 80);
  t << std::string(100, 'a');
  ASSERT_EQ(t.cursor(), (std::pair<size_t, size_t>{20, 1}));
  t.grid.change_size(5, 120);
  EXPECT_EQ(t.grid.viewport[0].width(), 100u);
  EXPECT_EQ(t.cursor(), (std::pair<size_t, size_t>{100, 0}));
}

TEST(GridResize, NarrowingKeepsTheCursorAtTheEndOfTheText) {
  Term t(5, 80);
  t << std::string(100, 'a');
  t.grid.change_size(5, 50);
  EXPECT_EQ(t.line(0), std::string(50, 'a'));
  EXPECT_EQ(t.line(1), std::string(50, 'a'));
  EXPECT_EQ(t.cursor(), (std::pair<size_t, size_t>{50, 1}));
}

TEST(GridResize, TrailingBlanksOnlyWrapWhenColoured) {
  Term plain(3, 10);
  plain << "abc       \r\nx";
  plain.grid.change_size(3, 5);
  EXPECT_EQ(plain.line(0), "abc");
  EXPECT_EQ(plain.line(1), "x");

  Term coloured(3, 10);
  coloured << "abc\x1b[41m       \x1b[m\r\nx";
  coloured.grid.change_size(3, 5);
  EXPECT_EQ(coloured.line(0), "abc");
  EXPECT_FALSE(coloured.grid.viewport[1].is_canonical);
  EXPECT_EQ(coloured.line(2), "x");
}

TEST(GridResize, HeightMovesRowsThroughTheScrollback) {
  Term t(3, 10);
  t << "1\r\n2\r\n3\r\n4\r\n5";
  EXPECT_EQ(t.grid.lines_above.size(), 2u);
  t.grid.change_size(5, 10);
  EXPECT_EQ(t.line(0), "1");
  EXPECT_EQ(t.cursor(), (std::pair<size_t, size_t>{1, 4}));
  t.grid.change_size(2, 10);
  EXPECT_EQ(t.line(0), "4");
  EXPECT_EQ(t.cursor(), (std::pair<size_t, size_t>{1, 1}));
  EXPECT_EQ(t.grid.scrollback_buffer_lines, 3u);
}

TEST(GridResize, SameSizeStillResetsRegionAndRecounts) {
  Term t(5, 10);
  t << "\x1b[2;3r";
  t.grid.scrollback_buffer_lines = 99;
  t.grid.change_size(5, 10);
  EXPECT_EQ(t.grid.scroll_region, (std::pair<size_t, size_t>{0, 4}));
  EXPECT_EQ(t.grid.scrollback_buffer_lines, 0u);
}

TEST(GridResize, AlternateScreenOnlyRecordsTheSize) {
  Term t(5, 10);
  t << "\x1b[?1049habc\x1b[3;4H";
  t.grid.change_size(8, 20);
  EXPECT_EQ(t.line(0), "abc");
  EXPECT_EQ(t.cursor(), (std::pair<size_t, size_t>{3, 2}));
  EXPECT_EQ(t.grid.width(), 20u);
}

TEST(GridResize, TabStopsResetOnlyWithTheWidth) {
  Term t(5, 40);
  t << "\x1b[3g\x1b[5G\x1bH";
  t.grid.change_size(8, 40);
  EXPECT_EQ(t.grid.tab_stops, (std::set<size_t>{4}));
  t.grid.change_size(8, 20);
  EXPECT_EQ(t.grid.tab_stops, (std::set<size_t>{8, 16}));
}

TEST(GridResize, ZeroIsIgnored) {
  Term t(5, 10);
  t.grid.change_size(0, 10);
  t.grid.change_size(5, 0);
  EXPECT_EQ(t.grid.height(), 5u);
  EXPECT_EQ(t.grid.width(), 10u);
}

TEST(GridResize, CursorOnLeadingContinuationFollowsItsText) {
  Term t(2, 5);
  t << "0123456789abc";  // rows: 01234 | 56789 | abc, the first in the scrollback
  ASSERT_EQ(t.grid.lines_above.size(), 1u);
  ASSERT_FALSE(t.grid.viewport[0].is_canonical);
  t.grid.change_size(2, 20);
  EXPECT_EQ(t.line(0), "0123456789abc");
  EXPECT_EQ(t.cursor(), (std::pair<size_t, size_t>{13, 0}));
}

}  // namespace
}  // namespace korrin::panes
