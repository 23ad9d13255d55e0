#include <gtest/gtest.h>

#include "display/color.hpp"
#include "display/content.hpp"
#include "display/size_info.hpp"
#include "marrowick_terminal/term.hpp"
#include "vte_graphics/processor.hpp"

namespace marrowick::display {
namespace {

namespace mt = marrowick_terminal;

TEST(SizeInfo, GridFromWindowGeometry) {
  SizeInfo s = SizeInfo::make(800, 600, 9, 18, 5, 5, false);
  EXPECT_EQ(s.columns, 87u);
  EXPECT_EQ(s.screen_lines, 32u);
  EXPECT_EQ(s.padding_x, 5);
  SizeInfo d = SizeInfo::make(800, 600, 9, 18, 5, 5, true);
  EXPECT_EQ(d.columns, 87u);
  EXPECT_EQ(d.screen_lines, 32u);
  EXPECT_EQ(d.padding_x, 8);
  EXPECT_EQ(d.padding_y, 12);
  SizeInfo tiny = SizeInfo::make(4, 4, 9, 18, 5, 5, false);
  EXPECT_EQ(tiny.columns, 2u);
  EXPECT_EQ(tiny.screen_lines, 1u);
  EXPECT_EQ(s.reserve_lines(100).screen_lines, 1u);
  EXPECT_EQ(s.reserve_lines(3).screen_lines, 29u);
  // Pixel sizes saturate at 16 bits.
  SizeInfo huge = SizeInfo::make(1e9f, 1e9f, 1e6f, 1e6f, 0, 0, false);
  EXPECT_EQ(huge.window_size().cell_width, 65535);
}

TEST(ColorList, DefaultsAndDerivedEntries) {
  marrowick_config::Colors colors;
  colors.indexed_colors.push_back({17, {1, 2, 3}});
  colors.indexed_colors.push_back({240, {4, 5, 6}});
  auto l = ColorList::from(colors);
  EXPECT_EQ(l[1], (Rgb{0xac, 0x42, 0x42}));
  EXPECT_EQ(l[9], (Rgb{0xc5, 0x55, 0x55}));
  EXPECT_EQ(l[16], (Rgb{0, 0, 0}));
  EXPECT_EQ(l[17], (Rgb{1, 2, 3}));
  EXPECT_EQ(l[21], (Rgb{0, 0, 255}));
  EXPECT_EQ(l[231], (Rgb{255, 255, 255}));
  EXPECT_EQ(l[232], (Rgb{8, 8, 8}));
  EXPECT_EQ(l[240], (Rgb{4, 5, 6}));
  EXPECT_EQ(l[255], (Rgb{238, 238, 238}));
  EXPECT_EQ(l[256], colors.primary.foreground);
  EXPECT_EQ(l[257], colors.primary.background);
  EXPECT_EQ(l[258], (Rgb{0, 0, 0}));
  EXPECT_EQ(l[259 + 1], colors.normal[1] * 0.66f);
  EXPECT_EQ(l[267], colors.primary.foreground);
  EXPECT_EQ(l[268], colors.primary.foreground * 0.66f);
}

struct Fixture {
  std::shared_ptr<mt::event::EventListener> listener = std::make_shared<mt::event::EventListener>();
  mt::Term term;
  vte_graphics::ansi::Processor processor;
  marrowick_config::UiConfig config;
  ColorList colors = ColorList::from(config.colors);
  Fixture() : term(mt::TermOptions{}, mt::SizeInfo{4, 10, 9, 18}, listener) { term.set_focused(true); }
  void feed(std::string_view bytes) {
    processor.advance(term, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }
  const RenderableCell* cell(const Snapshot& s, std::size_t line, std::size_t col) {
    for (const auto& c : s.cells) {
      if (c.line == line && c.column == col) return &c;
    }
    return nullptr;
  }
};

TEST(Snapshot, ResolvesColoursAndSkipsEmptyCells) {
  struct Case {
    const char* name;
    const char* input;
    bool bold_bright;
    Rgb want_fg;
  } cases[] = {
      {"red", "\x1b[31mX", false, {0xac, 0x42, 0x42}},
      {"bold red bright", "\x1b[1;31mX", true, {0xc5, 0x55, 0x55}},
      {"bold red plain", "\x1b[1;31mX", false, {0xac, 0x42, 0x42}},
      {"dim white true colour", "\x1b[2;38;2;255;255;255mX", false, {168, 168, 168}},
      {"dim indexed 12", "\x1b[2;38;5;12mX", false, {0x6a, 0x9f, 0xb5}},
      {"dim indexed 3", "\x1b[2;38;5;3mX", false, Rgb{0xf4, 0xbf, 0x75} * 0.66f},
      {"bold dim default", "\x1b[1;2mX", true, Rgb{0xd8, 0xd8, 0xd8} * 0.66f},
      {"palette override", "\x1b]4;1;rgb:00/ff/00\x1b\\\x1b[31mX", false, {0, 255, 0}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.config.colors.draw_bold_text_with_bright_colors = c.bold_bright;
    f.feed(c.input);
    auto snap = take_snapshot(f.term, f.config, f.colors);
    const auto* cell = f.cell(snap, 0, 0);
    ASSERT_NE(cell, nullptr) << c.name;
    EXPECT_EQ(cell->fg, c.want_fg) << c.name;
    EXPECT_EQ(cell->bg_alpha, 0.0f) << c.name;
    // Only the printed cell and the cursor cell are listed.
    EXPECT_EQ(snap.cells.size(), 2u) << c.name;
  }
}

TEST(Snapshot, BlockCursorTakesItsCellColoursAndHollowWhenUnfocused) {
  Fixture f;
  f.feed("ab");
  auto snap = take_snapshot(f.term, f.config, f.colors);
  EXPECT_EQ(snap.cursor.shape, CursorShape::Block);
  EXPECT_EQ(snap.cursor.column, 2u);
  const auto* c = f.cell(snap, 0, 2);
  ASSERT_NE(c, nullptr);
  // Default cell colours have enough contrast: the cursor is the cell's foreground.
  EXPECT_EQ(c->bg, f.config.colors.primary.foreground);
  EXPECT_EQ(c->bg_alpha, 1.0f);
  f.term.set_focused(false);
  EXPECT_EQ(take_snapshot(f.term, f.config, f.colors).cursor.shape, CursorShape::HollowBlock);
  f.feed("\x1b[?25l");
  EXPECT_EQ(take_snapshot(f.term, f.config, f.colors).cursor.shape, CursorShape::Hidden);
}

TEST(Snapshot, LowContrastCursorUsesPrimaryColours) {
  Fixture f;
  f.feed("\x1b[38;2;10;10;10;48;2;12;12;12m \x1b[D");
  auto snap = take_snapshot(f.term, f.config, f.colors);
  EXPECT_EQ(snap.cursor.cursor_color, f.config.colors.primary.foreground);
  EXPECT_EQ(snap.cursor.text_color, f.config.colors.primary.background);
}

TEST(CursorRects, ShapesAndThickness) {
  SizeInfo s = SizeInfo::make(200, 200, 10, 20, 5, 5, false);
  RenderableCursor c{1, 2, CursorShape::Beam, {1, 2, 3}, {}, 1};
  auto beam = cursor_rects(c, s, 0.15f);
  ASSERT_EQ(beam.size(), 1u);
  EXPECT_EQ(beam[0], (RenderRect{25, 25, 2, 20, {1, 2, 3}, 1}));
  c.shape = CursorShape::Underline;
  EXPECT_EQ(cursor_rects(c, s, 0.01f)[0], (RenderRect{25, 44, 10, 1, {1, 2, 3}, 1}));
  c.shape = CursorShape::HollowBlock;
  c.width = 2;
  auto hollow = cursor_rects(c, s, 0.15f);
  ASSERT_EQ(hollow.size(), 4u);
  EXPECT_EQ(hollow[3], (RenderRect{43, 27, 2, 16, {1, 2, 3}, 1}));
  c.shape = CursorShape::Block;
  EXPECT_TRUE(cursor_rects(c, s, 0.15f).empty());
}

}  // namespace
}  // namespace marrowick::display
