#include <gtest/gtest.h>
#include <re2/re2.h>

#include "grid_test_support.hpp"

namespace korrin::panes {
namespace {
using testing::Term;
using namespace std::chrono_literals;

Style test_style() {
  Style s;
  s.colors.text_selected.background = PaletteColor::eight_bit(1);
  s.colors.text_selected.base = PaletteColor::eight_bit(2);
  s.colors.text_unselected.emphasis_0 = PaletteColor::eight_bit(3);
  s.colors.text_unselected.emphasis_2 = PaletteColor::eight_bit(4);
  s.colors.text_unselected.background = PaletteColor::eight_bit(5);
  s.colors.text_unselected.base = PaletteColor::eight_bit(6);
  return s;
}

std::string chunk_text(const CharacterChunk& c) {
  std::string s;
  for (const auto& ch : c.characters) append_utf8(s, ch.character);
  return s;
}

TEST(GridRender, ChangedLinesOnlyAndPaddedToWidth) {
  Term t(5, 4);
  t << "ab\r\ncd\r\nef";
  auto first = t.grid.render(10, 20, test_style());
  ASSERT_TRUE(first);
  ASSERT_EQ(first->chunks.size(), 5u);
  EXPECT_EQ(chunk_text(first->chunks[0]), "ab  ");
  EXPECT_EQ(chunk_text(first->chunks[4]), "    ");
  EXPECT_EQ(first->chunks[3].y, 23u);
  EXPECT_EQ(first->chunks[3].x, 10u);

  auto idle = t.grid.render(0, 0, test_style());
  ASSERT_TRUE(idle);
  EXPECT_TRUE(idle->chunks.empty());

  t << "\x1b[2;1HX";
  auto next = t.grid.render(0, 0, test_style());
  ASSERT_EQ(next->chunks.size(), 1u);
  EXPECT_EQ(next->chunks[0].y, 1u);
  EXPECT_EQ(chunk_text(next->chunks[0]), "Xd  ");
}

TEST(GridRender, OutputAsksForARender) {
  struct Case {
    const char* input;
    bool render;
  } cases[] = {{"x", true}, {"\x1b[2;3H", true}, {"\n", true}, {"\x1b[K", true}, {"\x1b]2;t\x07", false},
               {"\x1b[5n", false}};
  for (const auto& c : cases) {
    Term t(3, 10);
    t.grid.render(0, 0, test_style());
    t.grid.should_render = false;
    t << c.input;
    EXPECT_EQ(t.grid.should_render, c.render) << c.input;
  }
}

TEST(GridRender, SynchronizedUpdateHoldsFor150ms) {
  Term t(3, 4);
  t << "\x1b[?2026hx";
  const auto start = *t.grid.synchronized_update_start;
  EXPECT_FALSE(t.grid.render_at(0, 0, test_style(), start + 100ms));
  EXPECT_TRUE(t.grid.output_buffer.has_changes());
  auto out = t.grid.render_at(0, 0, test_style(), start + 150ms);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->chunks.size(), 3u);
  EXPECT_FALSE(t.grid.synchronized_update);
}

TEST(GridRender, SelectionAndSearchDecorations) {
  Term t(5, 10);
  t << "x x\r\nabc";
  t.grid.render(0, 0, test_style());
  t.grid.set_search_term("x");
  t.grid.search_results.active_match = t.grid.search_results.matches[1];
  t.grid.output_buffer.update_all_lines();
  auto out = t.grid.render(2, 3, test_style());
  ASSERT_TRUE(out);
  // The reset selection sits on line 0 and hides the search there.
  ASSERT_EQ(out->chunks[0].highlights.size(), 1u);
  EXPECT_EQ(out->chunks[0].highlights[0].background, AnsiCode::indexed(1));

  t.grid.selection.start = Position{2, 0};
  t.grid.selection.end = Position{2, 0};
  t.grid.output_buffer.update_all_lines();
  out = t.grid.render(2, 3, test_style());
  ASSERT_EQ(out->chunks[0].highlights.size(), 2u);
  EXPECT_EQ(out->chunks[0].highlights[0].background, AnsiCode::indexed(4));
  EXPECT_EQ(out->chunks[0].highlights[1].background, AnsiCode::indexed(3));
  EXPECT_EQ(out->chunks[0].highlights[1].selection.start, (Position{3, 4}));
  EXPECT_EQ(out->chunks[0].highlights[1].foreground, AnsiCode::indexed(5));
}

TEST(GridRender, DefaultColours) {
  Term t(2, 4);
  Style s = test_style();
  s.theme_owns_pane_defaults = true;
  auto out = t.grid.render(0, 0, s);
  EXPECT_EQ(out->chunks[0].default_foreground, AnsiCode::indexed(6));
  t.grid.set_pane_default_colors("#102030", std::nullopt);
  out = t.grid.render(0, 0, s);
  EXPECT_EQ(out->chunks[0].default_foreground, AnsiCode::rgb(0x10, 0x20, 0x30));
  EXPECT_EQ(out->chunks[0].default_background, AnsiCode::indexed(5));
}

CompiledHighlight highlight(const char* pattern, HighlightLayer layer = HighlightLayer::Hint, bool on_hover = false) {
  CompiledHighlight h;
  h.regex = std::make_shared<re2::RE2>(pattern);
  h.background = AnsiCode::named(2);
  h.layer = layer;
  h.on_hover = on_hover;
  h.tooltip_text = std::string("tip ") + pattern;
  return h;
}

TEST(GridRender, PluginHighlights) {
  Term t(3, 20);
  t << "see id=42 now";
  t.grid.set_plugin_highlights(1, {{"a", highlight("id=(\\d+)")}});
  auto entries = t.grid.compute_plugin_highlight_selections();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].selection.start, (Position{0, 7}));
  EXPECT_EQ(entries[0].selection.end, (Position{0, 9}));

  CompiledHighlight invisible = highlight("see");
  invisible.background.reset();
  t.grid.set_plugin_highlights(2, {{"b", invisible}, {"c", highlight("now", HighlightLayer::ActionFeedback)}});
  entries = t.grid.compute_plugin_highlight_selections();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].layer, HighlightLayer::ActionFeedback);
}

TEST(GridRender, HoverHighlightsAndTooltips) {
  Term t(3, 20);
  t << "abc def";
  t.grid.set_plugin_highlights(1, {{"d", highlight("def", HighlightLayer::Tool, true)},
                                   {"e", highlight("(de)f", HighlightLayer::ActionFeedback, true)}});
  t.grid.set_hover_position(Position{0, 5});
  t.grid.recompute_hover_tooltip();
  EXPECT_EQ(t.grid.cached_hover_tooltip(), "tip (de)f");
  EXPECT_EQ(t.grid.compute_plugin_highlight_selections().size(), 2u);
  t.grid.set_hover_position(Position{0, 6});
  t.grid.recompute_hover_tooltip();
  EXPECT_EQ(t.grid.cached_hover_tooltip(), "tip def") << "outside the group, end column excluded";
  t << "\x1b[?1000h";
  t.grid.recompute_hover_tooltip();
  EXPECT_FALSE(t.grid.cached_hover_tooltip());
  EXPECT_TRUE(t.grid.compute_plugin_highlight_selections().empty());
}

TEST(GridRender, ContentsAndDump) {
  Term t(3, 5);
  t << "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\nhelloworld";
  auto pc = t.grid.pane_contents(true, 2);
  EXPECT_EQ(pc.lines_above_viewport, (std::vector<std::string>{"4", "5"}));
  EXPECT_EQ(t.grid.pane_contents(true, 0).lines_above_viewport.size(), 5u);
  EXPECT_EQ(pc.viewport, (std::vector<std::string>{"6", "hello", "world"}));
  EXPECT_FALSE(pc.selected_text);
  EXPECT_EQ(t.grid.dump_screen(false), "6\nhelloworld");
  EXPECT_EQ(t.grid.dump_screen(true), "1\n2\n3\n4\n5\n6\nhelloworld");

  Term u(2, 10);
  u << "ab   \x1b[41m   \x1b[m";
  // Each style change writes the whole style of the next character.
  const std::string red_bg_style = "\x1b[39m\x1b[41m\x1b[29m\x1b[28m\x1b[27m\x1b[25m\x1b[25m\x1b[22m\x1b[24m\x1b[22m\x1b[23m";
  EXPECT_EQ(u.grid.pane_contents_with_ansi(false, std::nullopt).viewport[0],
            "\x1b[mab   " + red_bg_style + "   \x1b[m");
  Term v(2, 10);
  v << "\x1b[1mab\x1b[m   ";
  const std::string bold_style = "\x1b[39m\x1b[49m\x1b[29m\x1b[28m\x1b[27m\x1b[25m\x1b[25m\x1b[1m\x1b[24m\x1b[22m\x1b[1m\x1b[23m";
  EXPECT_EQ(v.grid.pane_contents_with_ansi(false, std::nullopt).viewport[0], bold_style + "ab\x1b[m");
  EXPECT_EQ(Term(2, 5).grid.dump_screen(true), "");
}

TEST(GridRender, ImageChunks) {
  Term t(4, 10);
  *t.cell_size = SizeInPixels{.width = 5, .height = 10};  // height 10, width 5
  SixelImage img;
  img.width = 20;
  img.height = 20;
  img.pixels.assign(400, 0xFF000000);
  const uint32_t id = t.grid.sixel_grid.place(PixelRect{10, 10, 20, 20}, img);
  t.grid.output_buffer.clear();
  t.grid.output_buffer.update_line(1);
  auto out = t.grid.render(0, 0, test_style());
  ASSERT_EQ(out->images.size(), 1u);
  EXPECT_EQ(out->images[0], (SixelImageChunk{2, 1, 0, 0, 20, 10, id}));
  t.grid.output_buffer.update_line(0);
  out = t.grid.render(0, 0, test_style());
  ASSERT_EQ(out->images.size(), 1u);
  EXPECT_EQ(out->images[0].image_height, 0u) << "bottom edge of the band on the image's top edge";
}

}  // namespace
}  // namespace korrin::panes
