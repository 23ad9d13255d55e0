// Mouse events on a tab of two side-by-side panes (80 by 24): the action
// chosen for each event and what carrying it out does.
#include <gtest/gtest.h>

#include "bus_recorder.hpp"
#include "screen.hpp"

using namespace korrin;
using namespace korrin::testing;
using korrin::panes::Pane;
using korrin::screen::Screen;

namespace {

constexpr ClientId CLIENT = 1;

struct TwoPanes {
  BusRecorder bus;
  Screen screen;
  tab::Tab* tab = nullptr;

  TwoPanes() : screen(bus.senders, Size{24, 80}, settings(), ModeInfo{}) {
    auto index = screen.new_tab(std::nullopt, CLIENT);
    EXPECT_TRUE(screen.apply_layout_to_tab(*index, TiledPaneLayout{}, {{1, std::nullopt}}, CLIENT));
    EXPECT_TRUE(screen.add_client(CLIENT, false));
    screen.set_client_size(CLIENT, Size{24, 80});
    tab = screen.get_indexed_tab(*index);
    tab::NewPaneRequest split;
    split.pid = PaneId::terminal(2);
    split.placement.value = NewPanePlacement::Tiled{Direction::Right, std::nullopt};
    split.client_id = CLIENT;
    EXPECT_TRUE(tab->new_pane(split));
  }
  static screen::ScreenSettings settings() {
    screen::ScreenSettings s;
    s.tab.default_shell = "/bin/sh";
    return s;
  }
  static MouseEvent event(MouseEventType type, Line line, Column column, void (*set)(MouseEvent&) = nullptr) {
    MouseEvent e;
    e.event_type = type;
    e.position = Position{line, column};
    if (set) set(e);
    return e;
  }
  Pane& pane(std::uint32_t id) { return *tab->get_pane_with_id(PaneId::terminal(id)); }
  std::string pty_written() {
    std::string out;
    for (auto& w : bus.pty_writes<pty_write_instr::Write>()) out += text_of(w.bytes);
    return out;
  }
};

auto left = [](MouseEvent& e) { e.left = true; };

}  // namespace

TEST(TabMouse, ChoosesOneActionPerEvent) {
  TwoPanes t;
  ASSERT_EQ(t.tab->get_active_pane_id(CLIENT), PaneId::terminal(2));
  const Column in_first = 10, in_second = 50;
  struct Case {
    const char* name;
    MouseEvent event;
    const char* action;
  };
  const std::vector<Case> cases = {
      {"press in another pane focuses it", TwoPanes::event(MouseEventType::Press, 5, in_first, left), "FocusPane"},
      {"press in the active pane selects", TwoPanes::event(MouseEventType::Press, 5, in_second, left),
       "StartSelection"},
      {"wheel over any pane scrolls it",
       TwoPanes::event(MouseEventType::Press, 5, in_first, [](MouseEvent& e) { e.wheel_up = true; }), "ScrollUp"},
      {"ctrl and wheel is not a scroll",
       TwoPanes::event(MouseEventType::Press, 5, in_first,
                       [](MouseEvent& e) {
                         e.wheel_down = true;
                         e.ctrl = true;
                       }),
       "NoAction"},
      {"plain motion over another pane hovers", TwoPanes::event(MouseEventType::Motion, 5, in_first), "UpdateHover"},
      {"plain motion over the active pane is the program's", TwoPanes::event(MouseEventType::Motion, 5, in_second),
       "SendToTerminal"},
      {"alt and left press groups",
       TwoPanes::event(MouseEventType::Press, 5, in_first,
                       [](MouseEvent& e) {
                         e.left = true;
                         e.alt = true;
                       }),
       "GroupToggle"},
      {"alt and right ungroups",
       TwoPanes::event(MouseEventType::Press, 5, in_first,
                       [](MouseEvent& e) {
                         e.right = true;
                         e.alt = true;
                       }),
       "Ungroup"},
      {"right press elsewhere does nothing",
       TwoPanes::event(MouseEventType::Press, 5, in_first, [](MouseEvent& e) { e.right = true; }), "NoAction"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tab::mouse_action_name(t.tab->choose_mouse_action(c.event, CLIENT)), c.action) << c.name;
  }
}

TEST(TabMouse, ClickFocusesAndDragSelectsAndCopies) {
  TwoPanes t;
  ASSERT_TRUE(t.tab->handle_pty_bytes(2, "hello world"));
  auto focus = t.tab->handle_mouse_event(TwoPanes::event(MouseEventType::Press, 5, 10, left), CLIENT);
  ASSERT_TRUE(focus);
  EXPECT_TRUE(focus->state_changed);
  EXPECT_EQ(t.tab->get_active_pane_id(CLIENT), PaneId::terminal(1));
  ASSERT_TRUE(t.tab->handle_mouse_event(TwoPanes::event(MouseEventType::Release, 5, 10, left), CLIENT));
  ASSERT_TRUE(t.tab->handle_mouse_event(TwoPanes::event(MouseEventType::Press, 5, 50, left), CLIENT));
  ASSERT_EQ(t.tab->get_active_pane_id(CLIENT), PaneId::terminal(2));

  // The content of pane 2 starts one cell inside its frame, at column 41.
  const Column first = t.pane(2).get_content_x();
  const Line top = static_cast<Line>(t.pane(2).get_content_y());
  ASSERT_TRUE(t.tab->handle_mouse_event(TwoPanes::event(MouseEventType::Press, top, first, left), CLIENT));
  EXPECT_EQ(t.tab->mouse_selection_pane(), PaneId::terminal(2));
  ASSERT_TRUE(t.tab->handle_mouse_event(TwoPanes::event(MouseEventType::Motion, top, first + 5, left), CLIENT));
  t.bus.server_sent<server_instr::Render>();
  auto end = t.tab->handle_mouse_event(TwoPanes::event(MouseEventType::Release, top, first + 5, left), CLIENT);
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->skip_input_notification);
  EXPECT_FALSE(t.tab->mouse_selection_pane());
  std::string sent;
  for (auto& r : t.bus.server_sent<server_instr::Render>())
    if (r.output)
      for (auto& [c, s] : *r.output) sent += s;
  EXPECT_NE(sent.find("\x1b]52;c;aGVsbG8="), std::string::npos) << sent;  // "hello"
}

TEST(TabMouse, WheelScrollsOrFeedsTheProgram) {
  TwoPanes t;
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "line\r\n";
  ASSERT_TRUE(t.tab->handle_pty_bytes(1, lines));
  auto up = [](MouseEvent& e) { e.wheel_up = true; };
  ASSERT_TRUE(t.tab->handle_mouse_event(TwoPanes::event(MouseEventType::Press, 5, 10, up), CLIENT));
  EXPECT_TRUE(t.pane(1).is_scrolled());
  EXPECT_EQ(t.tab->get_active_pane_id(CLIENT), PaneId::terminal(2));  // the wheel never moves focus

  // A full-screen program without mouse reports gets cursor keys instead.
  ASSERT_TRUE(t.tab->handle_pty_bytes(2, "\x1b[?1049h"));
  t.pty_written();
  ASSERT_TRUE(t.tab->handle_mouse_event(TwoPanes::event(MouseEventType::Press, 5, 50, up), CLIENT));
  EXPECT_EQ(t.pty_written(), "\x1b[A\x1b[A\x1b[A");
}

TEST(TabMouse, ProgramsThatTrackTheMouseGetReports) {
  TwoPanes t;
  ASSERT_TRUE(t.tab->handle_pty_bytes(2, "\x1b[?1000h\x1b[?1006h"));
  t.pty_written();
  const Column first = t.pane(2).get_content_x();
  const Line top = static_cast<Line>(t.pane(2).get_content_y());
  auto event = TwoPanes::event(MouseEventType::Press, top + 2, first + 3, left);
  EXPECT_EQ(tab::mouse_action_name(t.tab->choose_mouse_action(event, CLIENT)), "SendToTerminal");
  ASSERT_TRUE(t.tab->handle_mouse_event(event, CLIENT));
  EXPECT_EQ(t.pty_written(), "\x1b[<0;4;3M");
  EXPECT_FALSE(t.tab->mouse_selection_pane());
}

TEST(TabMouse, DraggingAFloatingPaneByItsFrame) {
  TwoPanes t;
  tab::NewPaneRequest floating;
  floating.pid = PaneId::terminal(3);
  floating.placement.value = NewPanePlacement::Floating{};
  floating.client_id = CLIENT;
  ASSERT_TRUE(t.tab->new_pane(floating));
  const PaneGeom before = t.pane(3).position_and_size();
  const Line top = static_cast<Line>(before.y);
  const Column frame_x = before.x + 3;
  auto press = TwoPanes::event(MouseEventType::Press, top, frame_x, left);
  EXPECT_EQ(tab::mouse_action_name(t.tab->choose_mouse_action(press, CLIENT)), "StartMovingFloatingPane");
  ASSERT_TRUE(t.tab->handle_mouse_event(press, CLIENT));
  ASSERT_TRUE(t.tab->handle_mouse_event(TwoPanes::event(MouseEventType::Motion, top + 2, frame_x + 5, left), CLIENT));
  ASSERT_TRUE(t.tab->handle_mouse_event(TwoPanes::event(MouseEventType::Release, top + 2, frame_x + 5, left), CLIENT));
  EXPECT_EQ(t.pane(3).position_and_size().x, before.x + 5);
  EXPECT_EQ(t.pane(3).position_and_size().y, before.y + 2);
  EXPECT_FALSE(t.tab->floating_panes().is_dragging());
}
