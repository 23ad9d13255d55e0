#include <gtest/gtest.h>

#include "renderer/builtin_font.hpp"

namespace marrowick::renderer {
namespace {

const Metrics CELL{9.6, 19.3, -4, -2, 1, 4, 1};

// Rows (or columns) that are fully covered in a glyph.
std::vector<int> full_rows(const RasterizedGlyph& g) {
  std::vector<int> rows;
  for (int y = 0; y < g.height; ++y) {
    bool full = true;
    for (int x = 0; x < g.width; ++x) full &= g.buffer[static_cast<std::size_t>((y * g.width + x) * 3)] == 255;
    if (full) rows.push_back(y);
  }
  return rows;
}
std::vector<int> full_columns(const RasterizedGlyph& g) {
  std::vector<int> cols;
  for (int x = 0; x < g.width; ++x) {
    bool full = true;
    for (int y = 0; y < g.height; ++y) full &= g.buffer[static_cast<std::size_t>((y * g.width + x) * 3)] == 255;
    if (full) cols.push_back(x);
  }
  return cols;
}
std::size_t lit(const RasterizedGlyph& g) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < g.buffer.size(); i += 3) n += g.buffer[i] != 0;
  return n;
}

TEST(BuiltinGlyph, LinesFillTheirRowOrColumn) {
  auto h = builtin_glyph(U'─', CELL, {}, {});
  ASSERT_TRUE(h);
  EXPECT_EQ(h->width, 9);
  EXPECT_EQ(h->height, 19);
  EXPECT_EQ(h->top, 15);
  EXPECT_EQ(h->left, 0);
  EXPECT_EQ(full_rows(*h), std::vector<int>{9});
  EXPECT_EQ(lit(*h), 9u);
  auto heavy = builtin_glyph(U'━', CELL, {}, {});
  EXPECT_EQ(full_rows(*heavy), (std::vector<int>{8, 9}));
  auto v = builtin_glyph(U'│', CELL, {}, {});
  EXPECT_EQ(full_columns(*v), std::vector<int>{4});
  auto shifted = builtin_glyph(U'─', CELL, {}, {1, 2});
  EXPECT_EQ(shifted->left, -1);
  EXPECT_EQ(shifted->top, 13);
}

TEST(BuiltinGlyph, DoubleLinesAndBlocks) {
  EXPECT_EQ(full_rows(*builtin_glyph(U'═', CELL, {}, {})), (std::vector<int>{7, 10}));
  EXPECT_EQ(full_columns(*builtin_glyph(U'║', CELL, {}, {})), (std::vector<int>{2, 5}));
  auto full = builtin_glyph(U'█', CELL, {}, {});
  EXPECT_EQ(lit(*full), 9u * 19u);
  struct Shade {
    char32_t c;
    std::uint8_t v;
  } shades[] = {{U'░', 64}, {U'▒', 128}, {U'▓', 192}};
  for (auto s : shades) EXPECT_EQ(builtin_glyph(s.c, CELL, {}, {})->buffer[100], s.v);
  auto upper = builtin_glyph(U'▀', CELL, {}, {});
  EXPECT_EQ(full_rows(*upper).back(), 9);
  EXPECT_EQ(full_rows(*builtin_glyph(U'▄', CELL, {}, {})).front(), 10);
  EXPECT_EQ(full_columns(*builtin_glyph(U'▌', CELL, {}, {})), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(full_columns(*builtin_glyph(U'▐', CELL, {}, {})), (std::vector<int>{4, 5, 6, 7, 8}));
  auto sextant = builtin_glyph(U'\U0001FB00', CELL, {}, {});
  EXPECT_EQ(lit(*sextant), 5u * 6u);
}

TEST(BuiltinGlyph, OtherCharactersAndTinyCells) {
  for (char32_t c : {U'a', U'\u25A0', U'\U0001FB3C', U'\U0001FB81', U'\U0001FB8C'}) {
    EXPECT_FALSE(builtin_glyph(c, CELL, {}, {})) << static_cast<std::uint32_t>(c);
  }
  auto tiny = builtin_glyph(U'─', CELL, {-20, 0}, {});
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->width, 1);
}

std::uint8_t at(const RasterizedGlyph& g, int x, int y) {
  return g.buffer[static_cast<std::size_t>((y * g.width + x) * 3)];
}

TEST(BuiltinGlyph, SeparatorsAreTrianglesThatFitTheCell) {
  auto right = builtin_glyph(U'\uE0B0', CELL, {}, {});
  ASSERT_TRUE(right);
  EXPECT_EQ(at(*right, 0, 1), 255);
  EXPECT_EQ(at(*right, 8, 9), 255) << "the tip reaches the last column";
  EXPECT_EQ(at(*right, 8, 1), 0);
  EXPECT_EQ(at(*right, 0, 17), 255);
  EXPECT_EQ(at(*right, 0, 0), 0);
  auto left = builtin_glyph(U'\uE0B2', CELL, {}, {});
  ASSERT_TRUE(left);
  EXPECT_EQ(at(*left, 8, 1), 255);
  EXPECT_EQ(at(*left, 0, 1), 0);
  // The outline keeps its inside empty.
  auto outline = builtin_glyph(U'\uE0B1', CELL, {}, {});
  ASSERT_TRUE(outline);
  EXPECT_EQ(at(*outline, 0, 1), 255);
  EXPECT_EQ(at(*outline, 0, 9), 0);
  EXPECT_LT(lit(*outline), lit(*right));
  // A cell too narrow for the shape leaves it to the font.
  const Metrics narrow{3.0, 19.3, -4, -2, 1, 4, 1};
  EXPECT_FALSE(builtin_glyph(U'\uE0B0', narrow, {}, {}));
}

TEST(BuiltinGlyph, RoundedCornersAreMirrorsOfOneArc) {
  auto up_left = builtin_glyph(U'\u256F', CELL, {}, {});    // ╯
  auto down_left = builtin_glyph(U'\u256E', CELL, {}, {});  // ╮
  auto up_right = builtin_glyph(U'\u2570', CELL, {}, {});   // ╰
  auto down_right = builtin_glyph(U'\u256D', CELL, {}, {}); // ╭
  ASSERT_TRUE(up_left && down_left && up_right && down_right);
  // The vertical stroke meets the top edge for ╯ and ╰, the bottom edge for ╮ and ╭.
  EXPECT_EQ(at(*up_left, 4, 0), 255);
  EXPECT_EQ(at(*up_left, 4, 18), 0);
  EXPECT_EQ(at(*down_left, 4, 18), 255);
  EXPECT_EQ(at(*down_left, 4, 0), 0);
  EXPECT_EQ(at(*up_right, 4, 0), 255);
  EXPECT_EQ(at(*down_right, 4, 18), 255);
  // ╯ reaches the left edge, ╰ the right edge.
  EXPECT_GT(at(*up_left, 0, 9) + at(*up_left, 0, 10), 0);
  EXPECT_GT(at(*up_right, 8, 9) + at(*up_right, 8, 10), 0);
  EXPECT_EQ(lit(*up_left), lit(*down_left));
}

TEST(BuiltinGlyph, DiagonalsReachBeyondTheCellToJoin) {
  auto rising = builtin_glyph(U'\u2571', CELL, {}, {});
  auto falling = builtin_glyph(U'\u2572', CELL, {}, {});
  auto cross = builtin_glyph(U'\u2573', CELL, {}, {});
  ASSERT_TRUE(rising && falling && cross);
  EXPECT_EQ(rising->height, 21) << "one stroke above and below the cell";
  EXPECT_EQ(rising->top, 16);
  EXPECT_GT(at(*rising, 0, 19), 0);
  EXPECT_GT(at(*rising, 8, 2), 0);
  EXPECT_EQ(at(*rising, 0, 2), 0);
  EXPECT_GT(at(*falling, 0, 2), 0);
  EXPECT_GT(at(*falling, 8, 19), 0);
  EXPECT_GE(lit(*cross), std::max(lit(*rising), lit(*falling)));
}

}  // namespace
}  // namespace marrowick::renderer
