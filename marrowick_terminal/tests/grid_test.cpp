#include <gtest/gtest.h>

#include "harness.hpp"

namespace marrowick_terminal {
namespace {

using testing::Harness;

std::vector<std::string> grid_rows(const Grid& grid) {
  std::vector<std::string> out;
  for (Line l = grid.top_line(); l <= grid.bottom_line(); ++l) {
    std::string s;
    for (Column c = 0; c < grid.columns(); ++c) vte_graphics::append_utf8(s, grid[Point{l, c}].c);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    out.push_back(s);
  }
  return out;
}

void write_line(Grid& grid, Line line, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) grid[Point{line, i}].c = static_cast<char32_t>(text[i]);
}

Grid lettered(std::size_t lines, std::size_t columns, std::size_t history) {
  Grid g(lines, columns, history);
  for (std::size_t l = 0; l < lines; ++l) write_line(g, static_cast<Line>(l), std::string(1, static_cast<char>('a' + l)));
  return g;
}

TEST(Grid, ScrollTable) {
  {
    Grid g = lettered(3, 2, 2);
    for (int i = 0; i < 4; ++i) {
      g.scroll_up({0, 3}, 1);
      write_line(g, 2, std::string(1, static_cast<char>('d' + i)));
    }
    // History keeps the two newest lines that left the screen.
    EXPECT_EQ(grid_rows(g), (std::vector<std::string>{"c", "d", "e", "f", "g"}));
    EXPECT_EQ(g.history_size(), 2u);
    EXPECT_EQ(g.display_offset(), 0u);
  }
  {
    Grid g = lettered(6, 2, 0);
    g.scroll_up({2, 5}, 3);
    EXPECT_EQ(grid_rows(g), (std::vector<std::string>{"a", "b", "", "", "", "f"}));
  }
  {
    Grid g = lettered(4, 2, 10);
    g.scroll_down({0, 3}, 1);
    EXPECT_EQ(grid_rows(g), (std::vector<std::string>{"", "a", "b", "d"}));
  }
  {
    Grid g = lettered(5, 2, 0);
    g.scroll_down({1, 4}, 1);
    EXPECT_EQ(grid_rows(g), (std::vector<std::string>{"a", "", "b", "c", "e"}));
  }
}

TEST(Grid, DisplayOffsetFollowsScroll) {
  Grid g = lettered(2, 2, 10);
  for (int i = 0; i < 10; ++i) g.scroll_up({0, 2}, 1);
  g.set_display_offset(5);
  g.scroll_up({0, 2}, 3);
  EXPECT_EQ(g.display_offset(), 8u);
  g.scroll_up({0, 2}, 3);
  EXPECT_EQ(g.display_offset(), 10u);
  g.update_history(0);
  EXPECT_EQ(g.history_size(), 0u);
  EXPECT_EQ(g.display_offset(), 0u);
}

TEST(Grid, ClearViewportPushesContent) {
  Grid g(5, 3, 10);
  write_line(g, 0, "a");
  write_line(g, 1, "b");
  g.clear_viewport();
  EXPECT_EQ(grid_rows(g), (std::vector<std::string>{"a", "b", "", "", "", "", ""}));
}

TEST(Grid, RowShrink) {
  Row row(5);
  for (std::size_t i = 0; i < 5; ++i) row[i].c = static_cast<char32_t>("ab c "[i]);
  auto cut = row.shrink(3);
  ASSERT_TRUE(cut);
  ASSERT_EQ(cut->size(), 1u);
  EXPECT_EQ((*cut)[0].c, U'c');
  EXPECT_EQ(row.len(), 3u);

  Row blank(5);
  blank[0].c = U'a';
  blank[1].c = U'b';
  EXPECT_FALSE(blank.shrink(2));

  Row pictures(4);
  pictures[2].flags = flags::GRAPHICS;
  pictures[3].flags = flags::GRAPHICS;
  pictures[3].c = U'x';
  EXPECT_FALSE(pictures.shrink(2));
}

TEST(Grid, CellExtraSharingAndRelease) {
  Cell templ;
  templ.set_hyperlink(Hyperlink("i", "u"));
  Cell a = templ, b = templ;
  EXPECT_EQ(a.extra.get(), b.extra.get());
  a.push_zerowidth(U'\u0301');
  EXPECT_NE(a.extra.get(), b.extra.get());
  EXPECT_TRUE(b.extra->zerowidth.empty());

  b.set_hyperlink(std::nullopt);
  EXPECT_FALSE(b.extra) << "an extra holding only a link is released";
  a.set_hyperlink(std::nullopt);
  ASSERT_TRUE(a.extra);
  EXPECT_FALSE(a.extra->hyperlink);
  EXPECT_EQ(a.extra->zerowidth.size(), 1u);

  EXPECT_TRUE(Hyperlink("x", "y") == Hyperlink("x", "y"));
}

TEST(Grid, PointArithmetic) {
  const Dimensions d{10, 5, 8};  // 3 history lines
  EXPECT_EQ(point_add({4, 9}, d, ClampBoundary::Wrap, 1), (Point{-3, 0}));
  EXPECT_EQ(point_sub({-3, 0}, d, ClampBoundary::Wrap, 1), (Point{4, 9}));
  EXPECT_EQ(point_add({4, 9}, d, ClampBoundary::History, 1), (Point{4, 9}));
  EXPECT_EQ(point_sub({0, 0}, d, ClampBoundary::Screen, 1), (Point{0, 0}));
  EXPECT_EQ(point_add({1, 8}, d, ClampBoundary::Screen, 3), (Point{2, 1}));
}

TEST(Grid, FlagsText) {
  EXPECT_EQ(flags_text(flags::BOLD | flags::ITALIC), "BOLD | ITALIC");
  EXPECT_EQ(flags_text(flags::DIM | flags::BOLD), "BOLD | DIM");
  EXPECT_EQ(flags_text(flags::WRAPLINE | flags::WIDE_CHAR), "WRAPLINE | WIDE_CHAR");
  EXPECT_EQ(flags_text(flags::ALL_UNDERLINES), "UNDERLINE | DOUBLE_UNDERLINE | UNDERCURL | DOTTED_UNDERLINE | DASHED_UNDERLINE");
  EXPECT_EQ(flags_text(0), "");
}

}  // namespace
}  // namespace marrowick_terminal
