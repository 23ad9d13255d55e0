// Terminal bells in the render cycle: a BEL for the clients, or flashes on
// the frames of panes the user is not looking at.
#include <gtest/gtest.h>

#include "bus_recorder.hpp"
#include "screen.hpp"

using namespace korrin;
using namespace korrin::testing;
using korrin::screen::Screen;

namespace {

struct BellSession {
  BusRecorder bus;
  Screen screen;
  tab::Tab* tab = nullptr;

  explicit BellSession(bool visual) : screen(bus.senders, Size{24, 80}, settings(visual), ModeInfo{}) {
    auto index = screen.new_tab(std::nullopt, 1);
    EXPECT_TRUE(screen.apply_layout_to_tab(*index, TiledPaneLayout{}, {{1, std::nullopt}}, 1));
    EXPECT_TRUE(screen.add_client(1, false));
    screen.set_client_size(1, Size{24, 80});
    tab = screen.get_indexed_tab(*index);
    tab::NewPaneRequest split;
    split.pid = PaneId::terminal(2);
    split.placement.value = NewPanePlacement::Tiled{Direction::Right, std::nullopt};
    split.client_id = 1;
    EXPECT_TRUE(tab->new_pane(split));  // terminal 2 has the focus
    render();
  }
  static screen::ScreenSettings settings(bool visual) {
    screen::ScreenSettings s;
    s.tab.default_shell = "/bin/sh";
    s.visual_bell = visual;
    return s;
  }
  struct Pass {
    bool bel = false;
    std::vector<PaneId> flashed_panes;
    int flashed_tabs = 0;
  };
  Pass render() {
    EXPECT_TRUE(screen.render_to_clients());
    Pass pass;
    for (auto& r : bus.server_sent<server_instr::Render>())
      if (r.output)
        for (auto& [c, s] : *r.output) pass.bel = pass.bel || s.find('\x07') != std::string::npos;
    while (auto job = bus.jobs->try_recv()) {
      if (auto* f = kind_if<background_jobs::job::FlashPaneBell>(job->first.kind)) pass.flashed_panes = f->pane_ids;
      if (kind_if<background_jobs::job::FlashTabBell>(job->first.kind)) ++pass.flashed_tabs;
    }
    return pass;
  }
};

}  // namespace

TEST(ScreenBell, PlainModeRingsEveryClientForEveryBell) {
  BellSession s(false);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(s.screen.handle_pty_bytes(1, "\x07"));
    auto pass = s.render();
    EXPECT_TRUE(pass.bel) << round;
    EXPECT_TRUE(pass.flashed_panes.empty());
  }
}

TEST(ScreenBell, VisualModeFlashesUnfocusedPanesOnce) {
  BellSession s(true);
  ASSERT_TRUE(s.screen.handle_pty_bytes(1, "\x07"));
  auto first = s.render();
  EXPECT_TRUE(first.bel);
  EXPECT_EQ(first.flashed_panes, std::vector<PaneId>{PaneId::terminal(1)});
  EXPECT_EQ(first.flashed_tabs, 1);

  // Already flashing: nothing new to show, no BEL, no report.
  ASSERT_TRUE(s.screen.handle_pty_bytes(1, "\x07"));
  auto second = s.render();
  EXPECT_FALSE(second.bel);
  EXPECT_TRUE(second.flashed_panes.empty());
  EXPECT_EQ(second.flashed_tabs, 0);

  // The focused pane never flashes, but its tab does once the flash ended.
  s.screen.stop_flash_pane_bell({PaneId::terminal(1)});
  s.screen.stop_flash_tab_bell(s.tab->id);
  s.render();
  ASSERT_TRUE(s.screen.handle_pty_bytes(2, "\x07"));
  auto focused = s.render();
  EXPECT_TRUE(focused.flashed_panes.empty());
  EXPECT_EQ(focused.flashed_tabs, 1);
  EXPECT_FALSE(s.tab->has_bell_notification);  // the tab is in view
}
