#include <gtest/gtest.h>

#include "grid_test_support.hpp"

namespace korrin::panes {
namespace {
using testing::Term;

// A sixel string drawing a solid block `width` pixels wide in `bands` bands
// of six rows (the last band `last_rows` high).
std::string block(size_t width, size_t bands, size_t last_rows = 6) {
  std::string s = "\x1bPq#1;2;100;0;0#1";
  for (size_t b = 0; b < bands; ++b) {
    const size_t rows = b + 1 == bands ? last_rows : 6;
    s += "!" + std::to_string(width) + static_cast<char>(0x3F + ((1u << rows) - 1));
    if (b + 1 < bands) s += "-";
  }
  return s + "\x1b\\";
}

TEST(SixelDecoder, DecodesSizeAndColours) {
  SixelDecoder dec;
  for (char c : std::string("\x1bP0;1q\"1;1;4;7#2;2;0;100;0#2~~-@@")) dec.handle_byte(static_cast<uint8_t>(c));
  auto img = dec.finish();
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 4u);
  EXPECT_EQ(img->height, 7u);
  EXPECT_EQ(img->at(0, 0), 0xFF00FF00u);
  EXPECT_EQ(img->at(1, 6), 0xFF00FF00u);
  EXPECT_EQ(img->at(3, 0), 0u);
}

TEST(SixelDecoder, HugeImagesAreCut) {
  SixelDecoder dec;
  for (char c : std::string("\x1bPq\"1;1;999999;999999!999999~")) dec.handle_byte(static_cast<uint8_t>(c));
  auto img = dec.finish();
  ASSERT_TRUE(img);
  EXPECT_LE(img->width, SixelDecoder::MAX_WIDTH);
  EXPECT_LE(img->width * img->height, SixelDecoder::MAX_PIXELS);
}

TEST(SixelEncoder, RoundTrip) {
  SixelImage img;
  img.width = 5;
  img.height = 8;
  img.pixels.assign(40, 0);
  for (size_t y = 0; y < 8; ++y) img.pixels[y * 5 + (y % 5)] = 0xFFFF0000u;
  img.pixels[7 * 5 + 4] = 0xFF0000FFu;
  std::string text = encode_sixel(img, PixelRect{0, 0, 5, 8});
  ASSERT_EQ(text.substr(text.size() - 2), "\x1b\\");
  text.resize(text.size() - 2);  // the string terminator is the parser's business
  SixelDecoder dec;
  for (char c : text) dec.handle_byte(static_cast<uint8_t>(c));
  auto back = dec.finish();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 5u);
  EXPECT_EQ(back->height, 8u);
  EXPECT_EQ(back->pixels, img.pixels);
}

TEST(SixelGrid, PlacementMovesTheCursor) {
  Term t(10, 20);
  *t.cell_size = SizeInPixels{.width = 4, .height = 8};
  t << block(8, 4, 2);  // 20 pixel rows
  ASSERT_EQ(t.grid.sixel_grid.locations().size(), 1u);
  EXPECT_EQ(t.grid.sixel_grid.locations().begin()->second, (PixelRect{0, 0, 8, 20}));
  EXPECT_EQ(t.cursor().second, 3u);
  EXPECT_TRUE(t.grid.should_render);

  Term d(10, 20);
  *d.cell_size = SizeInPixels{.width = 4, .height = 8};
  d << "\x1b[5;5H\x1b[?80h" << block(8, 1);
  EXPECT_EQ(d.grid.sixel_grid.locations().begin()->second.x, 0u);
  EXPECT_EQ(d.cursor(), (std::pair<size_t, size_t>{4, 4}));
}

TEST(SixelGrid, WithoutCellSizeNothingIsPlaced) {
  Term t(10, 20);
  t << block(8, 2);
  EXPECT_TRUE(t.grid.sixel_grid.locations().empty());
  EXPECT_EQ(t.cursor().second, 0u);
  t << "\x1bPpignored\x1b\\x";
  EXPECT_EQ(t.line(0), "x");
}

TEST(SixelGrid, CoveredImageIsReapedAtTheNextRender) {
  Term t(10, 20);
  *t.cell_size = SizeInPixels{.width = 4, .height = 8};
  t << block(8, 2) << "\x1b[H" << block(8, 2);
  ASSERT_EQ(t.grid.sixel_grid.locations().size(), 1u);
  EXPECT_EQ(t.store->size(), 2u);
  t.grid.render(0, 0, Style{});
  EXPECT_EQ(t.store->size(), 1u);
}

TEST(SixelGrid, TextErasesPixelsAndScrolledOutImagesGo) {
  testing::ScopedScrollbackLimit limit(2);
  Term t(3, 20);
  *t.cell_size = SizeInPixels{.width = 4, .height = 6};
  t << block(8, 1) << "\x1b[HX";
  const uint32_t id = t.grid.sixel_grid.locations().begin()->first;
  const auto& img = t.store->find(id)->image;
  EXPECT_EQ(img.at(0, 0), 0u);
  EXPECT_NE(img.at(4, 0), 0u);
  t << "\r\n\r\n\r\n\r\n\r\n\r\n";
  t.grid.render(0, 0, Style{});
  EXPECT_TRUE(t.grid.sixel_grid.locations().empty());
  EXPECT_EQ(t.store->size(), 0u);
}

TEST(SixelGrid, CellSizeChangeRescalesPlacements) {
  Term t(10, 20);
  *t.cell_size = SizeInPixels{.width = 8, .height = 16};
  t.grid.change_size(10, 20);  // the grid records the size it places with
  SixelImage img;
  img.width = img.height = 1;
  img.pixels = {0xFF000000u};
  t.grid.sixel_grid.place(PixelRect{16, 32, 1, 1}, img);
  *t.cell_size = SizeInPixels{.width = 10, .height = 20};
  t.grid.change_size(10, 20);
  EXPECT_EQ(t.grid.sixel_grid.locations().begin()->second, (PixelRect{20, 40, 1, 1}));
}

TEST(SixelGrid, EraseDisplayClearsImages) {
  Term t(10, 20);
  *t.cell_size = SizeInPixels{.width = 4, .height = 8};
  t << block(8, 1) << "\x1b[2J";
  EXPECT_TRUE(t.grid.sixel_grid.locations().empty());
  EXPECT_EQ(t.store->size(), 0u);
}

}  // namespace
}  // namespace korrin::panes
