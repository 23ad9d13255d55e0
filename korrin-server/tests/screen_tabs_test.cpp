// Tab-level moves of a screen with three tabs over recording senders.
#include <gtest/gtest.h>

#include "bus_recorder.hpp"
#include "screen.hpp"

using namespace korrin;
using namespace korrin::testing;
using korrin::screen::Screen;

namespace {

constexpr ClientId CLIENT = 1;

struct ThreeTabs {
  BusRecorder bus;
  Screen screen;
  std::vector<size_t> tabs;

  ThreeTabs() : screen(bus.senders, Size{24, 80}, settings(), ModeInfo{}) {
    for (std::uint32_t terminal : {1u, 2u, 3u}) {
      auto index = screen.new_tab(std::nullopt, CLIENT);
      EXPECT_TRUE(index);
      EXPECT_TRUE(screen.apply_layout_to_tab(*index, TiledPaneLayout{}, {{terminal, std::nullopt}}, CLIENT));
      tabs.push_back(*index);
    }
    EXPECT_TRUE(screen.add_client(CLIENT, false));
    screen.set_client_size(CLIENT, Size{24, 80});
  }
  static screen::ScreenSettings settings() {
    screen::ScreenSettings s;
    s.tab.default_shell = "/bin/sh";
    return s;
  }
  size_t active() { return screen.active_tab_indices().at(CLIENT); }
  size_t position_of_active() { return *screen.get_tab_position_by_id(active()); }
};

}  // namespace

TEST(ScreenTabs, FocusCrossesIntoTheNeighbouringTabAtTheEdges) {
  ThreeTabs t;
  ASSERT_EQ(t.position_of_active(), 0u);
  ASSERT_TRUE(t.screen.move_focus_left_or_previous_tab(CLIENT));
  EXPECT_EQ(t.position_of_active(), 2u);  // wraps round
  ASSERT_TRUE(t.screen.move_focus_right_or_next_tab(CLIENT));
  EXPECT_EQ(t.position_of_active(), 0u);
  EXPECT_EQ(t.bus.jobs_sent<background_jobs::job::StopFlashTabBell>().size(), 2u);

  // Within a tab with two panes focus moves before tabs do.
  tab::NewPaneRequest split;
  split.pid = PaneId::terminal(9);
  split.placement.value = NewPanePlacement::Tiled{Direction::Right, std::nullopt};
  split.client_id = CLIENT;
  ASSERT_TRUE(t.screen.new_pane(split, std::nullopt));
  ASSERT_TRUE(t.screen.move_focus_left_or_previous_tab(CLIENT));
  EXPECT_EQ(t.position_of_active(), 0u);
  auto* first = t.screen.get_indexed_tab(t.tabs[0]);
  EXPECT_EQ(first->get_active_pane_id(CLIENT), PaneId::terminal(1));
  // Coming back from the right lands on the right-hand pane.
  ASSERT_TRUE(t.screen.move_focus_left_or_previous_tab(CLIENT));
  ASSERT_TRUE(t.screen.move_focus_right_or_next_tab(CLIENT));
  EXPECT_EQ(t.position_of_active(), 0u);
  EXPECT_EQ(first->get_active_pane_id(CLIENT), PaneId::terminal(9));
}

TEST(ScreenTabs, SwapPositionsToggleBackAndGoByName) {
  ThreeTabs t;
  t.screen.switch_tabs(0, 2);
  EXPECT_EQ(*t.screen.get_tab_position_by_id(t.tabs[0]), 2u);
  EXPECT_EQ(*t.screen.get_tab_position_by_id(t.tabs[2]), 0u);
  t.screen.switch_tabs(0, 7);  // unknown position: nothing changes
  EXPECT_EQ(*t.screen.get_tab_position_by_id(t.tabs[2]), 0u);

  ASSERT_TRUE(t.screen.switch_active_tab(1, CLIENT));
  EXPECT_EQ(t.active(), t.tabs[1]);
  ASSERT_TRUE(t.screen.toggle_tab(CLIENT));
  EXPECT_EQ(t.active(), t.tabs[0]);
  ASSERT_TRUE(t.screen.toggle_tab(CLIENT));
  EXPECT_EQ(t.active(), t.tabs[1]);

  const std::string third = t.screen.get_indexed_tab(t.tabs[2])->name;
  ASSERT_TRUE(t.screen.go_to_tab_name(third, CLIENT));
  EXPECT_EQ(t.active(), t.tabs[2]);
  EXPECT_FALSE(t.screen.go_to_tab_name("nowhere", CLIENT));
}

TEST(ScreenTabs, ExpectedIdentityGuardsAgainstAnotherTab) {
  ThreeTabs t;
  t.screen.session_incarnation = "run-1";
  auto* tab = t.screen.get_indexed_tab(t.tabs[1]);
  struct Case {
    const char* name;
    std::string incarnation, instance, tab_name;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"all match", "run-1", tab->instance_id, tab->name, nullptr},
      {"later run", "run-0", tab->instance_id, tab->name, "expected session incarnation \"run-0\", current \"run-1\""},
      {"other instance", "run-1", "x", tab->name, "expected tab instance \"x\""},
      {"renamed", "run-1", tab->instance_id, "a\tb", "expected name \"a\\u{9}b\""},
  };
  for (const auto& c : cases) {
    auto r = t.screen.tab_by_expected_identity(t.tabs[1], c.tab_name, c.incarnation, c.instance);
    if (!c.error) {
      ASSERT_TRUE(r) << c.name;
      EXPECT_EQ(*r, tab) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_NE(r.error().display().find(c.error), std::string::npos) << c.name << ": " << r.error().display();
    }
  }
  auto missing = t.screen.tab_by_expected_identity(99, "", "run-1", "");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "failed to find tab with ID: 99");
}

TEST(ScreenTabs, FocusingAPaneSwitchesToItsTabAndReturningClientsGetTheirView) {
  ThreeTabs t;
  ASSERT_TRUE(t.screen.focus_pane_with_id(PaneId::terminal(3), false, false, CLIENT));
  EXPECT_EQ(t.active(), t.tabs[2]);
  EXPECT_TRUE(t.screen.focus_pane_with_id(PaneId::terminal(42), false, false, CLIENT));
  EXPECT_EQ(t.active(), t.tabs[2]);

  t.screen.set_client_identity(CLIENT, "laptop");
  t.screen.remember_client_view(CLIENT);
  t.screen.remove_client(CLIENT);
  ASSERT_TRUE(t.screen.add_client(CLIENT, false));
  ASSERT_TRUE(t.screen.restore_client_view(CLIENT));
  EXPECT_EQ(t.active(), t.tabs[2]);
  EXPECT_EQ(t.screen.get_indexed_tab(t.tabs[2])->get_active_pane_id(CLIENT), PaneId::terminal(3));
}
