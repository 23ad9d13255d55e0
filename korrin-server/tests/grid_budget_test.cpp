// What a program in a pane can make the grid keep or spend is bounded by the
// totals, not only by the size of one item.
#include <gtest/gtest.h>

#include "grid_test_support.hpp"

namespace korrin::panes {
namespace {
using testing::Term;

std::string solid_sixel(size_t width, size_t bands) {
  std::string s = "\x1bPq#1;2;100;0;0#1";
  for (size_t b = 0; b < bands; ++b) {
    s += "!" + std::to_string(width) + "~";
    if (b + 1 < bands) s += "-";
  }
  return s + "\x1b\\";
}

TEST(GridBudget, ManySixelImagesStayWithinTheByteBudget) {
  Term t(24, 80);
  *t.cell_size = SizeInPixels{.width = 10, .height = 20};
  const std::string image = solid_sixel(2000, 100);  // 2000x600 pixels, under 1 KB of input
  for (int i = 0; i < 40; ++i) t << "\x1b[H" << image;
  EXPECT_LE(t.grid.sixel_grid.image_bytes(), SixelGrid::MAX_IMAGE_BYTES);
  EXPECT_LE(t.store->size() * 2000 * 600 * 4, SixelGrid::MAX_IMAGE_BYTES);
  EXPECT_GE(t.store->size(), 1u);  // the newest image is still shown
}

TEST(GridBudget, TitlesAndTheTitleStackAreCapped) {
  Term t(5, 20);
  t << "\x1b]2;" << std::string(1u << 20, 'x') << "\x07";
  ASSERT_TRUE(t.grid.title);
  EXPECT_LE(t.grid.title->size(), Grid::MAX_TITLE_BYTES);
  for (int i = 0; i < 600; ++i) t << "\x1b[22t";
  size_t total = 0;
  for (const auto& s : t.grid.title_stack) total += s.size();
  EXPECT_LE(total, Grid::MAX_TITLE_STACK_BYTES);
  t << "\x1b[23t";
  EXPECT_TRUE(t.grid.title);
}

TEST(GridBudget, CutTitleStaysValidUtf8) {
  Term t(5, 20);
  // Two-byte characters straddle the cut point.
  std::string title;
  while (title.size() < Grid::MAX_TITLE_BYTES + 10) title += "\xc3\xa9";
  t << "\x1b]0;x" << title << "\x07";
  ASSERT_TRUE(t.grid.title);
  const auto& s = *t.grid.title;
  EXPECT_LE(s.size(), Grid::MAX_TITLE_BYTES);
  ASSERT_FALSE(s.empty());
  EXPECT_NE(static_cast<unsigned char>(s.back()), 0xc3);
}

TEST(GridBudget, HyperlinkTargetsStayWithinTheByteBudget) {
  Term t(5, 20);
  const std::string uri = "https://example.invalid/" + std::string(1u << 20, 'a');
  for (int i = 0; i < 24; ++i) t << "\x1b]8;;" << uri << "\x1b\\x\x1b]8;;\x1b\\";
  EXPECT_LE(t.links->bytes(), LinkHandler::MAX_LINK_BYTES);
  EXPECT_GE(t.links->size(), 1u);
}

TEST(GridBudget, HugeScrollCountsCostNoMoreThanTheRegion) {
  Term t(5, 10);
  t << "1\r\n2\r\n3\r\n4\r\n5";
  t << "\x1b[65535S";
  EXPECT_EQ(t.screen(), "\n\n\n\n\n");
  EXPECT_LE(t.grid.lines_above.size(), 5u);
  t << "\x1b[65535T\x1b[3;1H\x1b[65535L\x1b[65535M";
  EXPECT_EQ(t.screen(), "\n\n\n\n\n");
}

// A scroll region that is upside down, empty or off the screen is ignored:
// the screen then scrolls exactly as without it.
TEST(GridScrollRegion, InvalidRegionsAreIgnored) {
  const char* regions[] = {"\x1b[4;2r", "\x1b[50;60r", "\x1b[3;3r", "\x1b[6;9r"};
  for (const char* region : regions) {
    Term with(5, 10), without(5, 10);
    const std::string text = "1\r\n2\r\n3\r\n4\r\n5";
    with << text << region << "\x1b[5;1H\n\n\nz";
    without << text << "\x1b[5;1H\n\n\nz";
    EXPECT_EQ(with.screen(), without.screen()) << "region " << (region + 1);
    EXPECT_EQ(with.cursor(), without.cursor()) << "region " << (region + 1);
  }
}

TEST(GridScrollRegion, ValidRegionStillScrollsOnlyItsRows) {
  Term t(5, 10);
  t << "1\r\n2\r\n3\r\n4\r\n5" << "\x1b[2;4r" << "\x1b[4;1H\nx";
  EXPECT_EQ(t.screen(), "1\n3\n4\nx\n5\n");
}

}  // namespace
}  // namespace korrin::panes
