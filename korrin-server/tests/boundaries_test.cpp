// Borders between tiled panes drawn when frames are off.
#include <gtest/gtest.h>

#include "ui/boundaries.hpp"

using namespace korrin;
using namespace korrin::ui;

namespace {

ui::OutlinedPane pane(size_t x, size_t y, size_t rows, size_t cols, std::optional<size_t> stack = std::nullopt) {
  OutlinedPane p;
  p.geom.x = x;
  p.geom.y = y;
  p.geom.rows = Dimension::fixed(rows);
  p.geom.cols = Dimension::fixed(cols);
  p.geom.stacked = stack;
  return p;
}

// The border cells as text rows; cells without a border are '.'.
std::vector<std::u32string> picture(const Boundaries& b) {
  std::vector<std::u32string> rows(b.viewport().rows, std::u32string(b.viewport().cols, U'.'));
  for (const auto& [at, s] : b.symbols()) rows.at(at.y).at(at.x) = s.glyph;
  return rows;
}

Boundaries draw(const std::vector<OutlinedPane>& panes, Viewport v) {
  Boundaries b(v);
  for (const auto& p : panes) b.add_pane_outline(p, std::nullopt, false, false, false);
  return b;
}

}  // namespace

TEST(Boundaries, Layouts) {
  struct Case {
    const char* name;
    std::vector<OutlinedPane> panes;
    std::vector<std::u32string> expected;
  } cases[] = {
      {"single pane", {pane(0, 0, 3, 6)}, {U"......", U"......", U"......"}},
      {"side by side", {pane(0, 0, 3, 3), pane(3, 0, 3, 3)}, {U"..│...", U"..│...", U"..│..."}},
      {"left column split",
       {pane(0, 0, 2, 3), pane(0, 2, 1, 3), pane(3, 0, 3, 3)},
       {U"..│...", U"──┤...", U"..│..."}},
      {"two by two",
       {pane(0, 0, 2, 3), pane(3, 0, 2, 3), pane(0, 2, 2, 3), pane(3, 2, 2, 3)},
       {U"..│...", U"──┼───", U"..│...", U"..│..."}},
      {"past the viewport adds nothing", {pane(0, 0, 5, 6)}, {U"......", U"......", U"......"}},
  };
  for (const auto& c : cases) {
    const size_t rows = c.expected.size();
    Boundaries b = draw(c.panes, Viewport{0, 0, rows, 6});
    EXPECT_EQ(picture(b), c.expected) << c.name;
  }
}

TEST(Boundaries, MiddleColumnSplitEndsInTees) {
  Boundaries b = draw({pane(0, 0, 4, 3), pane(3, 0, 2, 3), pane(3, 2, 2, 3), pane(6, 0, 4, 3)}, Viewport{0, 0, 4, 9});
  EXPECT_EQ(picture(b)[1], U"..├──┤...");
}

TEST(Boundaries, ColourFollowsPrecedence) {
  const PaletteColor focused = PaletteColor::eight_bit(2), plain = PaletteColor::eight_bit(8);
  Boundaries b(Viewport{0, 0, 3, 6});
  b.add_pane_outline(pane(0, 0, 3, 3), FrameColor{{plain, 0}}, false, false, false);
  b.add_pane_outline(pane(3, 0, 3, 3), FrameColor{{focused, 3}}, false, false, false);
  for (const auto& [at, s] : b.symbols()) EXPECT_EQ(s.color->first, focused);

  BoundarySymbol a{U'─', FrameColor{{plain, 1}}}, other{U'│', FrameColor{{focused, 1}}};
  EXPECT_EQ(combine_symbols(a, other).color->first, plain);  // equal precedence: "─" ranks first
  EXPECT_EQ(combine_symbols(other, a).color->first, plain);
  EXPECT_EQ(combine_symbols(BoundarySymbol{U'┼', other.color}, a).color->first, focused);
  EXPECT_EQ(combine_symbols(BoundarySymbol{U'┐', std::nullopt}, BoundarySymbol{U'└', std::nullopt}).glyph, U'┼');
}

TEST(Boundaries, StacksStartWithTees) {
  Boundaries below(Viewport{0, 0, 6, 9});
  below.add_pane_outline(pane(3, 2, 2, 3, 0), std::nullopt, false, true, true);
  auto pic = picture(below);
  EXPECT_EQ(pic[2][2], U'├');
  EXPECT_EQ(pic[2][5], U'┤');
  Boundaries top(Viewport{0, 0, 6, 9});
  top.add_pane_outline(pane(3, 0, 2, 3, 0), std::nullopt, false, true, false);
  auto pic2 = picture(top);
  EXPECT_EQ(pic2[0][2], U'┌');
  EXPECT_EQ(pic2[0][5], U'┤');
  EXPECT_EQ(pic2[1][4], U'.');  // not the last of its stack: no bottom run
}

TEST(Boundaries, OnlyChangedCellsAreSent) {
  Boundaries first = draw({pane(0, 0, 3, 3), pane(3, 0, 3, 3)}, Viewport{0, 0, 3, 6});
  auto all = first.render_changes(std::nullopt);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_FALSE(all[0].characters[0].styles->fg.present());  // no colour: unset foreground
  Boundaries same = draw({pane(0, 0, 3, 3), pane(3, 0, 3, 3)}, Viewport{0, 0, 3, 6});
  EXPECT_TRUE(same.render_changes(first).empty());
  Boundaries recoloured(Viewport{0, 0, 3, 6});
  recoloured.add_pane_outline(pane(0, 0, 3, 3), FrameColor{{PaletteColor::eight_bit(1), 0}}, false, false, false);
  EXPECT_EQ(recoloured.render_changes(first).size(), 3u);
}
