#include <gtest/gtest.h>

#include "grid_test_support.hpp"

namespace korrin::panes {
namespace {
using testing::Term;

TEST(MouseReports, Table) {
  struct Case {
    const char* modes;
    std::function<std::optional<std::string>(const Grid&)> report;
    std::optional<std::string> expected;
  } cases[] = {
      {"\x1b[?1000h", [](const Grid& g) { return g.mouse_left_click_signal(Position{0, 0}, false); },
       std::string("\x1b[M\x20\x21\x21")},
      {"\x1b[?1000;1006h", [](const Grid& g) { return g.mouse_left_click_signal(Position{0, 0}, false); },
       std::string("\x1b[<0;1;1M")},
      {"\x1b[?1000;1006h", [](const Grid& g) { return g.mouse_left_click_release_signal(Position{0, 0}); },
       std::string("\x1b[<0;1;1m")},
      {"\x1b[?1000h", [](const Grid& g) { return g.mouse_left_click_signal(Position{0, 0}, true); }, std::nullopt},
      {"\x1b[?1002h", [](const Grid& g) { return g.mouse_left_click_signal(Position{0, 0}, true); },
       std::string("\x1b[M\x40\x21\x21")},
      {"\x1b[?1002;1006h", [](const Grid& g) { return g.mouse_right_click_signal(Position{1, 2}, true); },
       std::string("\x1b[<34;3;2M")},
      {"\x1b[?1000h", [](const Grid& g) { return g.mouse_left_click_signal(Position{0, 100}, false); },
       std::string("\x1b[M\x20\xc2\x85\x21")},
      {"\x1b[?1000;1006h", [](const Grid& g) { return g.mouse_scroll_up_signal(Position{2, 4}); },
       std::string("\x1b[<64;5;3M")},
      {"\x1b[?1000h", [](const Grid& g) { return g.mouse_scroll_down_signal(Position{0, 0}); },
       std::string("\x1b[M\x61\x21\x21")},
      {"\x1b[?1000h", [](const Grid& g) { return g.mouse_middle_click_release_signal(Position{0, 0}); },
       std::string("\x1b[M\x23\x21\x21")},
      {"\x1b[?1006h", [](const Grid& g) { return g.mouse_left_click_signal(Position{0, 0}, false); }, std::nullopt},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    Term t;
    t << cases[i].modes;
    EXPECT_EQ(cases[i].report(t.grid), cases[i].expected) << i;
  }
}

TEST(MouseReports, GeneralEvents) {
  Term t;
  t << "\x1b[?1000;1006h";
  MouseEvent e;
  e.right = true;
  e.ctrl = true;
  e.position = Position{0, 0};
  EXPECT_EQ(t.grid.mouse_event_signal(e), "\x1b[<18;1;1M");
  e.event_type = MouseEventType::Release;
  EXPECT_EQ(t.grid.mouse_event_signal(e), "\x1b[<18;1;1m");
  t << "\x1b[?1006l";
  EXPECT_EQ(t.grid.mouse_event_signal(e), "\x1b[M\x23\x21\x21");
  e.event_type = MouseEventType::Motion;
  EXPECT_EQ(t.grid.mouse_event_signal(e), std::nullopt) << "no motion under normal tracking";
  t << "\x1b[?1002h";
  EXPECT_EQ(t.grid.mouse_event_signal(e), "\x1b[M\x52\x21\x21");
  e.right = false;
  EXPECT_EQ(t.grid.mouse_event_signal(e), std::nullopt);
  t << "\x1b[?1003h";
  EXPECT_EQ(t.grid.mouse_event_signal(e), "\x1b[M\x53\x21\x21");
}

TEST(PaneDefaultColours, EachTextOnItsOwn) {
  Term t;
  t.grid.set_pane_default_colors("blue", "rgb:ff/00/00");
  EXPECT_FALSE(t.grid.pane_default_foreground);
  EXPECT_EQ(t.grid.pane_default_background, (std::array<uint8_t, 3>{255, 0, 0}));
  EXPECT_TRUE(t.grid.output_buffer.should_update_all_lines());
}

}  // namespace
}  // namespace korrin::panes
