// A pane's frame as the client sees it.
#include <gtest/gtest.h>

#include "ui/pane_frame.hpp"

using namespace korrin;
using namespace korrin::panes;

namespace {

PaneFrame frame(size_t rows, size_t cols, std::string title = "t") {
  PaneFrame f;
  f.area = FrameArea{0, 0, rows, cols};
  f.title = std::move(title);
  f.draws_frames = true;
  f.selectable = true;
  return f;
}

std::string text(const CharacterChunk& c) {
  std::string s;
  for (const auto& t : c.characters) append_utf8(s, t.character);
  return s;
}

std::vector<std::string> lines(const PaneFrame& f) {
  auto r = ui::draw_pane_frame(f);
  EXPECT_TRUE(r);
  std::vector<std::string> out;
  for (const auto& c : r->chunks) out.push_back(text(c));
  return out;
}

}  // namespace

TEST(PaneFrameDrawing, Shapes) {
  EXPECT_EQ(lines(frame(3, 10)), (std::vector<std::string>{"┌ t ─────┐", "│", "│", "└────────┘"}));
  // Below 7 cells of room the title is left out.
  EXPECT_EQ(lines(frame(3, 8))[0], "┌──────┐");
  EXPECT_TRUE(lines(frame(0, 8)).empty());
  auto one = frame(1, 10);
  EXPECT_EQ(lines(one), (std::vector<std::string>{"┌ t ─────┐"}));
  auto frameless = frame(5, 10);
  frameless.draws_frames = false;
  frameless.content_offset.right = 1;
  EXPECT_EQ(lines(frameless), (std::vector<std::string>{"─ t ─────"}));
  auto rounded = frame(3, 6);
  rounded.style.rounded_corners = true;
  EXPECT_EQ(lines(rounded).back(), "╰────╯");
}

TEST(PaneFrameDrawing, FramelessStackedTitleMovesUp) {
  auto f = frame(3, 8);
  f.draws_frames = false;
  f.stacked_under = true;
  f.area.y = 4;
  f.content_offset.bottom = 1;
  auto r = ui::draw_pane_frame(f);
  ASSERT_EQ(r->chunks.size(), 1u);
  EXPECT_EQ(r->chunks[0].y, 3u);
  f.content_offset.bottom = 9;
  EXPECT_EQ(ui::draw_pane_frame(f)->chunks[0].y, 0u);
}

TEST(PaneFrameDrawing, TitleShortening) {
  struct Case {
    std::string title;
    size_t max;
    std::optional<std::string> expected;
  } cases[] = {
      {"abcde", 7, " abcde "},
      {"abcdef", 7, " [...] "},
      {"abcdefghij", 10, " ab[..]ij "},
      {"abc", 6, std::nullopt},
      {"", 20, std::nullopt},
  };
  for (const auto& c : cases) {
    auto f = frame(3, 30, c.title);
    auto part = ui::FrameDrawing(f).render_title_left_side(c.max);
    ASSERT_EQ(part.has_value(), c.expected.has_value()) << c.title;
    if (!part) continue;
    CharacterChunk chunk;
    chunk.characters = part->first;
    EXPECT_EQ(text(chunk), *c.expected) << c.title;
  }
}

TEST(PaneFrameDrawing, ScrollAndPinIndications) {
  auto f = frame(3, 40);
  f.scroll_state = ScrollState{3, 120};
  auto part = [&](size_t max) -> std::string {
    auto p = ui::FrameDrawing(f).render_title_right_side(max);
    if (!p) return "<none>";
    CharacterChunk c;
    c.characters = p->first;
    return text(c);
  };
  EXPECT_EQ(part(30), " SCROLL:  3/120 ");
  EXPECT_EQ(part(10), " 3/120 ");
  EXPECT_EQ(part(4), " 3 ");
  EXPECT_EQ(part(2), "<none>");
  f.floating = true;
  EXPECT_EQ(part(30), " SCROLL:  3/120 | PIN ○ ");
}

TEST(PaneFrameDrawing, HeldPaneBottomLines) {
  auto f = frame(3, 80);
  f.focused_by_viewer = true;
  f.first_run = true;
  auto bottom = lines(f).back();
  EXPECT_EQ(bottom.rfind("└─ <ENTER> run, <ESC> drop to shell, <Ctrl-c> exit ", 0), 0u);
  f.first_run = false;
  f.exit_status = ExitIndication{0};
  auto narrow = frame(3, 24);
  narrow.focused_by_viewer = true;
  narrow.exit_status = ExitIndication{1};
  EXPECT_EQ(lines(narrow).back(), "└ [ EXIT CODE: 1 ] ────┘");
  auto tiny = narrow;
  tiny.area.cols = 10;
  EXPECT_EQ(lines(tiny).back(), "└────────┘");

  Style style;
  style.colors.exit_code_success.base = PaletteColor::eight_bit(2);
  style.colors.exit_code_error.base = PaletteColor::eight_bit(1);
  for (int code : {0, 3}) {
    auto c = frame(3, 24);
    c.style = style;
    c.exit_status = ExitIndication{code};
    auto part = ui::FrameDrawing(c).first_exited_held_title_part_full();
    EXPECT_EQ(part.second, 18u);
    EXPECT_EQ(part.first[14].styles->fg, AnsiCode::indexed(code == 0 ? 2 : 1));
  }
}

TEST(PaneFrameDrawing, FocusIndications) {
  auto f = frame(3, 40);
  f.focused_by_viewer = true;
  f.multiple_users = true;
  EXPECT_NE(lines(f)[0].find("┤ MY FOCUS ├"), std::string::npos);
  f.focused_by_viewer = false;
  f.other_focused_clients = {11};
  auto line = lines(f)[0];
  EXPECT_NE(line.find("┤ FOCUSED USER:   ├"), std::string::npos);
  // A client above 10 has no colour: its cursor cell is unstyled.
  auto middle = ui::FrameDrawing(f).render_title_middle(40);
  ASSERT_TRUE(middle);
  EXPECT_EQ(middle->second, 19u);
  EXPECT_TRUE(middle->first[16].styles.empty());
}

TEST(PaneFrameDrawing, FramesDifferingInOneColourAreUnequal) {
  auto a = frame(3, 10), b = frame(3, 10);
  b.style.colors.frame_selected.base = PaletteColor::eight_bit(9);
  EXPECT_FALSE(a == b);
}
