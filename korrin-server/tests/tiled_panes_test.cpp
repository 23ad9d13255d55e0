// Tab sizes and operation sequences against the geometry and focus of the
// tiled panes.
#include <gtest/gtest.h>

#include "panes/tiled_panes/pane_resizer.hpp"
#include "panes/tiled_panes/stacked_panes.hpp"
#include "tiled_support.hpp"

namespace korrin::panes {
namespace {

using testing::geom;
using testing::percent_geom;
using testing::Tab;
using testing::terminal;

// ---- the span resizer

struct Panes {
  OwnedPanes owned;
  void add(std::uint32_t id, PaneGeom g) { owned.emplace(PaneId::terminal(id), terminal(id, g)); }
  std::string at(std::uint32_t id) const {
    const auto& g = owned.at(PaneId::terminal(id))->current_geom();
    return std::to_string(g.x) + "," + std::to_string(g.y) + " " + std::to_string(g.cols.inner) + "x" +
           std::to_string(g.rows.inner);
  }
  Status layout(SplitDirection d, std::size_t space) { return PaneResizer(pane_refs(owned, {})).layout(d, space); }
};

TEST(PaneResizer, RoundingAndCorrectionFollowTheWorkedExamples) {
  Panes two;
  two.add(1, percent_geom(0, 0, 1, 50.0, 10, 100.0));
  two.add(2, percent_geom(1, 0, 1, 50.0, 10, 100.0));
  ASSERT_TRUE(two.layout(SplitDirection::Horizontal, 81).ok());
  EXPECT_EQ(two.at(1), "0,0 41x10");
  EXPECT_EQ(two.at(2), "41,0 40x10");

  Panes three;
  for (std::uint32_t i = 0; i < 3; ++i) three.add(i + 1, percent_geom(0, i, 20, 100.0, 1, 100.0 / 3.0));
  ASSERT_TRUE(three.layout(SplitDirection::Vertical, 10).ok());
  EXPECT_EQ(three.at(1), "0,0 20x4");
  EXPECT_EQ(three.at(2), "0,4 20x3");
  EXPECT_EQ(three.at(3), "0,7 20x3");
}

TEST(PaneResizer, FailuresLeaveThePanesAlone) {
  Panes none;
  auto empty = none.layout(SplitDirection::Horizontal, 80);
  ASSERT_FALSE(empty.ok());
  EXPECT_TRUE(is_pane_size_unchanged(empty.error()));

  Panes same;
  same.add(1, percent_geom(0, 0, 80, 100.0, 10, 100.0));
  auto unchanged = same.layout(SplitDirection::Horizontal, 80);
  ASSERT_FALSE(unchanged.ok());
  EXPECT_TRUE(is_pane_size_unchanged(unchanged.error()));

  Panes crowded;
  for (std::uint32_t i = 0; i < 3; ++i) crowded.add(i + 1, percent_geom(i * 10, 0, 10, 100.0 / 3, 10, 100.0));
  auto no_room = crowded.layout(SplitDirection::Horizontal, 2);
  ASSERT_FALSE(no_room.ok());
  EXPECT_EQ(no_room.error().display(), "Ran out of room for spans");
  EXPECT_EQ(crowded.at(1), "0,0 10x10");

  Panes fixed;
  fixed.add(1, geom(0, 0, 30, 10));
  fixed.add(2, geom(30, 0, 30, 10));
  auto refused = fixed.layout(SplitDirection::Horizontal, 80);
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(is_pane_size_unchanged(refused.error()));
  EXPECT_EQ(fixed.at(2), "30,0 30x10");
}

TEST(PaneResizer, FixedPanesKeepTheirCellsAndOverridesTakeTheLayout) {
  Panes mixed;
  mixed.add(1, geom(0, 0, 20, 10));
  mixed.add(2, percent_geom(20, 0, 10, 100.0, 10, 100.0));
  ASSERT_TRUE(mixed.layout(SplitDirection::Horizontal, 81).ok());
  EXPECT_EQ(mixed.at(1), "0,0 20x10");
  EXPECT_EQ(mixed.at(2), "20,0 61x10");

  Panes overridden;
  overridden.add(1, percent_geom(0, 0, 10, 100.0, 10, 100.0));
  auto& pane = *overridden.owned.at(PaneId::terminal(1));
  pane.set_geom_override(percent_geom(0, 0, 5, 100.0, 10, 100.0));
  ASSERT_TRUE(overridden.layout(SplitDirection::Horizontal, 40).ok());
  EXPECT_EQ(pane.geom_override()->cols.inner, 40u);
  EXPECT_EQ(pane.position_and_size().cols.inner, 10u);
}

// ---- adding, splitting and closing

TEST(TiledPanes, AddingSplitsTheLargestPaneAlongItsLongerSide) {
  struct Case {
    std::size_t cols, rows;
    const char* first;
    const char* second;
  };
  // 24 rows × 4 = 96 > 80: a cut into top and bottom; 10 rows × 4 < 80: left and right.
  for (auto c : {Case{80, 24, "0,0 80x12", "0,12 80x12"}, Case{80, 10, "0,0 40x10", "40,0 40x10"}}) {
    Tab tab(c.cols, c.rows);
    tab.open_first();
    tab.add(2);
    EXPECT_EQ(tab.at(1), c.first) << c.cols << "x" << c.rows;
    EXPECT_EQ(tab.at(2), c.second) << c.cols << "x" << c.rows;
    EXPECT_EQ(tab.focus(), 1u);
  }
}

TEST(TiledPanes, AddingToAnEmptySetKeepsTheGeometry) {
  Tab tab(80, 24);
  *tab.cells.stacked_resize = true;
  tab.tiled.add_pane(PaneId::terminal(1), terminal(1, geom(3, 4, 10, 5)), true, 1);
  EXPECT_EQ(tab.at(1), "3,4 10x5");
}

TEST(TiledPanes, StackedAddingCutsOrStacksTheActivePane) {
  struct Case {
    std::size_t cols, rows;
    const char* active;
    const char* added;
    bool stacked;
  };
  const std::vector<Case> cases = {
      {100, 30, "0,0 100x15", "0,15 100x15", false},
      {200, 20, "0,0 100x20", "100,0 100x20", false},
      {60, 20, "0,0 60x1", "0,1 60x19", true},
  };
  for (const auto& c : cases) {
    Tab tab(c.cols, c.rows);
    *tab.cells.stacked_resize = true;
    tab.open_first();
    tab.tiled.add_pane(PaneId::terminal(2), terminal(2, geom(0, 0, 1, 1)), true, 1);
    EXPECT_EQ(tab.at(1), c.active) << c.cols << "x" << c.rows;
    EXPECT_EQ(tab.at(2), c.added) << c.cols << "x" << c.rows;
    auto* added = tab.tiled.get_pane(PaneId::terminal(2));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->position_and_size().stacked.has_value(), c.stacked);
    EXPECT_FALSE(added->position_and_size().logical_position);
  }
}

TEST(TiledPanes, SplitsByPaneIdAndTheirLimits) {
  Tab tab(80, 24);
  tab.open_first();
  tab.tiled.split_pane_vertically(2, terminal(2, geom(0, 0, 1, 1)), 1);
  EXPECT_EQ(tab.at(1), "0,0 40x24");
  EXPECT_EQ(tab.at(2), "40,0 40x24");
  tab.tiled.split_pane_horizontally_by_pane_id(3, terminal(3, geom(0, 0, 1, 1)), PaneId::terminal(2));
  EXPECT_EQ(tab.at(2), "40,0 40x12");
  EXPECT_EQ(tab.at(3), "40,12 40x12");

  EXPECT_TRUE(tab.tiled.can_split_pane_horizontally_by_pane_id(PaneId::terminal(1)));
  EXPECT_FALSE(tab.tiled.can_split_pane_vertically_by_pane_id(PaneId::terminal(99)));

  Tab small(80, 10);
  small.open_first();
  EXPECT_TRUE(small.tiled.can_split_pane_horizontally_by_pane_id(PaneId::terminal(1)));
  Tab smaller(80, 9);
  smaller.open_first();
  EXPECT_FALSE(smaller.tiled.can_split_pane_horizontally_by_pane_id(PaneId::terminal(1)));

  Tab fixed(80, 24);
  fixed.tiled.add_pane_with_existing_geom(PaneId::terminal(1), terminal(1, geom(0, 0, 80, 24)));
  EXPECT_FALSE(fixed.tiled.can_split_pane_horizontally_by_pane_id(PaneId::terminal(1)));
  fixed.tiled.split_pane_horizontally_by_pane_id(2, terminal(2, geom(0, 0, 1, 1)), PaneId::terminal(1));
  EXPECT_EQ(fixed.at(2), "gone");
}

TEST(TiledPanes, ClosingGivesTheSpaceToANeighbourAndMovesItsClients) {
  Tab tab(80, 10, false, {1, 2});
  tab.open_first();
  tab.add(2);
  tab.tiled.focus_pane(PaneId::terminal(2), 2);
  auto removed = tab.tiled.remove_pane(PaneId::terminal(2));
  ASSERT_TRUE(removed);
  EXPECT_EQ(tab.at(1), "0,0 80x10");
  EXPECT_EQ(tab.focus(2), 1u);
  EXPECT_EQ(tab.focus(1), 1u);

  auto last = tab.tiled.remove_pane(PaneId::terminal(1));
  ASSERT_TRUE(last);
  EXPECT_FALSE(tab.focus(1));
  EXPECT_FALSE(tab.focus(2));
}

TEST(TiledPanes, ClosedPanesClientsGoToTheMostRecentlyActivePane) {
  Tab tab(120, 10);
  tab.open_first();
  tab.add(2);
  tab.add(3);
  tab.tiled.focus_pane(PaneId::terminal(3), 1);
  // equally recent panes: the greater id wins
  auto t = PaneClock::now();
  tab.tiled.get_pane(PaneId::terminal(1))->set_active_at(t);
  tab.tiled.get_pane(PaneId::terminal(2))->set_active_at(t);
  tab.tiled.remove_pane(PaneId::terminal(3));
  EXPECT_EQ(tab.focus(), 2u);
}

TEST(TiledPanes, ClosingAPaneNobodyCanAbsorbStillLeavesEveryClientFocused) {
  // 1 spans the top, 2 and 3 share the bottom, 4 in the middle of the bottom
  // row is jutted over on every side: no side lines up with its edges.
  Tab tab(30, 20);
  auto put = [&](std::uint32_t id, std::size_t x, std::size_t y, std::size_t w, std::size_t h) {
    tab.tiled.add_pane_with_existing_geom(
        PaneId::terminal(id), terminal(id, percent_geom(x, y, w, w * 100.0 / 30, h, h * 100.0 / 20)));
  };
  put(1, 0, 0, 20, 10);
  put(2, 20, 0, 10, 15);
  put(3, 0, 10, 10, 10);
  put(4, 10, 10, 10, 5);
  put(5, 10, 15, 20, 5);
  tab.tiled.focus_pane(PaneId::terminal(4), 1);
  tab.tiled.get_pane(PaneId::terminal(2))->set_active_at(PaneClock::now());
  auto removed = tab.tiled.remove_pane(PaneId::terminal(4));
  ASSERT_TRUE(removed);
  ASSERT_TRUE(tab.focus());
  EXPECT_NE(tab.focus(), 4u);
}

TEST(TiledPanes, ReplacingKeepsTheGeometryAndMovesTheClients) {
  Tab tab(80, 10);
  tab.open_first();
  tab.add(2);
  auto old = tab.tiled.replace_pane(PaneId::terminal(2), terminal(9, geom(0, 0, 1, 1)));
  ASSERT_TRUE(old);
  EXPECT_EQ(tab.at(9), "40,0 40x10");
  EXPECT_EQ(tab.at(2), "gone");

  tab.tiled.focus_pane(PaneId::terminal(9), 1);
  auto replaced = tab.tiled.replace_active_pane(terminal(7, geom(0, 0, 1, 1)), 1);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(tab.focus(), 7u);

  EXPECT_FALSE(tab.tiled.replace_pane(PaneId::terminal(42), terminal(8, geom(0, 0, 1, 1))));
  EXPECT_EQ(tab.at(8), "gone");
}

TEST(TiledPanes, RoomForANewPane) {
  Tab empty(80, 24);
  EXPECT_TRUE(empty.tiled.has_room_for_new_pane());
  Tab tab(80, 24);
  tab.open_first();
  EXPECT_TRUE(tab.tiled.has_room_for_new_pane());
  Tab tiny(10, 10);
  tiny.open_first();
  EXPECT_FALSE(tiny.tiled.has_room_for_new_pane());
}

// ---- focus

TEST(TiledPanes, FocusMovesByDirectionAndInReadingOrder) {
  Tab tab(80, 24);
  tab.open_first();
  tab.tiled.split_pane_vertically(2, terminal(2, geom(0, 0, 1, 1)), 1);
  tab.tiled.split_pane_horizontally_by_pane_id(3, terminal(3, geom(0, 0, 1, 1)), PaneId::terminal(2));
  // 1 on the left, 2 top right, 3 bottom right; 2 was active last
  tab.tiled.get_pane(PaneId::terminal(2))->set_active_at(PaneClock::now() + std::chrono::seconds(1));
  EXPECT_TRUE(tab.tiled.move_focus_right(1));
  EXPECT_EQ(tab.focus(), 2u);
  EXPECT_TRUE(tab.tiled.move_focus_down(1));
  EXPECT_EQ(tab.focus(), 3u);
  EXPECT_FALSE(tab.tiled.move_focus_down(1));
  EXPECT_TRUE(tab.tiled.move_focus_left(1));
  EXPECT_EQ(tab.focus(), 1u);
  EXPECT_FALSE(tab.tiled.move_focus_left(1));

  // reading order 1 (0,0), 2 (40,0), 3 (40,12), wrapping both ways
  tab.tiled.focus_pane(PaneId::terminal(3), 1);
  tab.tiled.focus_next_pane(1);
  EXPECT_EQ(tab.focus(), 1u);
  tab.tiled.focus_previous_pane(1);
  EXPECT_EQ(tab.focus(), 3u);
  EXPECT_FALSE(tab.tiled.move_focus_up(7));  // a client without a pane
}

TEST(TiledPanes, RightFromAPaneReachesTheMoreRecentlyActiveNeighbour) {
  Tab tab(80, 24);
  tab.open_first();
  tab.tiled.split_pane_vertically(2, terminal(2, geom(0, 0, 1, 1)), 1);
  tab.tiled.split_pane_horizontally_by_pane_id(3, terminal(3, geom(0, 0, 1, 1)), PaneId::terminal(2));
  tab.tiled.focus_pane(PaneId::terminal(1), 1);
  tab.tiled.get_pane(PaneId::terminal(3))->set_active_at(PaneClock::now() + std::chrono::seconds(5));
  EXPECT_TRUE(tab.tiled.move_focus_right(1));
  EXPECT_EQ(tab.focus(), 3u);
}

TEST(TiledPanes, MirroredSessionsShareFocusOnlyThroughFocusPane) {
  Tab tab(80, 10, false, {1, 2});
  tab.tiled.session_is_mirrored = true;
  tab.open_first();
  tab.add(2);
  tab.tiled.focus_pane(PaneId::terminal(2), 1);
  EXPECT_EQ(tab.focus(2), 2u);
  tab.tiled.focus_next_pane(1);
  EXPECT_EQ(tab.focus(1), 1u);
  EXPECT_EQ(tab.focus(2), 2u);
}

TEST(TiledPanes, FullscreenHidesTheOthersAndComesBack) {
  Tab one(80, 24);
  one.open_first();
  one.tiled.toggle_pane_fullscreen(PaneId::terminal(1));
  EXPECT_FALSE(one.tiled.fullscreen_is_active());

  Tab tab(80, 24, false, {1, 2});
  tab.open_first();
  tab.add(2);
  tab.tiled.toggle_pane_fullscreen(PaneId::terminal(2));
  EXPECT_EQ(tab.tiled.fullscreen_is_active(), PaneId::terminal(2));
  EXPECT_EQ(tab.at(2), "0,0 80x24");
  EXPECT_EQ(tab.focus(1), 2u);
  EXPECT_EQ(tab.focus(2), 2u);
  EXPECT_TRUE(tab.tiled.panes_to_hide().count(PaneId::terminal(1)));
  tab.tiled.focus_pane(PaneId::terminal(1), 1);  // a hidden pane: leaves fullscreen first
  EXPECT_FALSE(tab.tiled.fullscreen_is_active());
  EXPECT_EQ(tab.at(2), "0,12 80x12");
  EXPECT_EQ(tab.focus(2), 2u);
}

TEST(TiledPanes, SwappingExchangesRectangles) {
  Tab tab(80, 10);
  tab.open_first();
  tab.add(2);
  tab.tiled.move_pane_left(PaneId::terminal(2));
  EXPECT_EQ(tab.at(2), "0,0 40x10");
  EXPECT_EQ(tab.at(1), "40,0 40x10");
  tab.tiled.move_active_pane(false, 1);
  EXPECT_EQ(tab.at(1), "0,0 40x10");
}

// ---- resizing

TEST(TiledPanes, ResizingAPaneMovesTheSharedBorder) {
  Tab tab(80, 10);
  tab.open_first();
  tab.add(2);
  auto grown = tab.tiled.resize_pane_with_id(ResizeStrategy{Resize::Increase, Direction::Right, true},
                                             PaneId::terminal(1), std::nullopt);
  ASSERT_TRUE(grown.ok());
  EXPECT_TRUE(*grown);
  EXPECT_EQ(tab.at(1), "0,0 44x10");
  EXPECT_EQ(tab.at(2), "44,0 36x10");

  // on the tab's left edge an increase turns into a decrease on the right
  ASSERT_TRUE(tab.tiled
                  .resize_pane_with_id(ResizeStrategy{Resize::Increase, Direction::Left, true}, PaneId::terminal(1),
                                       std::nullopt)
                  .ok());
  EXPECT_EQ(tab.at(1), "0,0 40x10");
  auto refused = tab.tiled.resize_pane_with_id(ResizeStrategy{Resize::Increase, Direction::Left, false},
                                               PaneId::terminal(1), std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(cant_resize_fixed_panes(refused.error()), std::vector<PaneId>{});
}

TEST(TiledPanes, ResizingTheTabFitsEveryPane) {
  Tab tab(80, 10);
  tab.open_first();
  tab.add(2);
  tab.messages->resizes.clear();
  tab.tiled.resize(Size{20, 100});
  EXPECT_EQ(tab.at(1), "0,0 50x20");
  EXPECT_EQ(tab.at(2), "50,0 50x20");
  EXPECT_EQ(tab.cells.viewport->cols, 100u);
  EXPECT_EQ(tab.messages->resizes.size(), 2u);

  tab.tiled.resize_effects_enabled = false;
  tab.messages->resizes.clear();
  tab.tiled.resize(Size{10, 80});
  EXPECT_TRUE(tab.messages->resizes.empty());
  EXPECT_EQ(tab.at(2), "40,0 40x10");
}

TEST(TiledPanes, TombstonesKeepOneHistory) {
  Tab tab(80, 10);
  GeomSnapshot a{{PaneId::terminal(1), geom(0, 0, 40, 10)}};
  GeomSnapshot b{{PaneId::terminal(1), geom(0, 0, 44, 10)}};
  tab.tiled.update_tombstones_before_increase(PaneId::terminal(1), a);
  tab.tiled.update_tombstones_before_increase(PaneId::terminal(1), a);
  tab.tiled.update_tombstones_before_increase(PaneId::terminal(1), b);
  ASSERT_TRUE(tab.tiled.tombstones_before_increase());
  EXPECT_EQ(tab.tiled.tombstones_before_increase()->snapshots.size(), 2u);
  tab.tiled.update_tombstones_before_decrease(PaneId::terminal(2), a);
  EXPECT_FALSE(tab.tiled.tombstones_before_increase());
  EXPECT_EQ(tab.tiled.tombstones_before_decrease()->snapshots.size(), 1u);
  tab.tiled.resize(*tab.cells.display_area);
  EXPECT_TRUE(tab.tiled.tombstones_before_decrease());
  tab.tiled.resize(Size{12, 80});
  EXPECT_FALSE(tab.tiled.tombstones_before_decrease());
}

// ---- frames and rendering

TEST(TiledPanes, FramesSetContentOffsets) {
  Tab tab(80, 24);
  tab.open_first();
  tab.tiled.split_pane_vertically(2, terminal(2, geom(0, 0, 1, 1)), 1);
  tab.tiled.split_pane_horizontally_by_pane_id(3, terminal(3, geom(0, 0, 1, 1)), PaneId::terminal(1));
  tab.tiled.set_pane_frames(false);
  auto offset = [&](std::uint32_t id) { return tab.tiled.get_pane(PaneId::terminal(id))->get_content_offset(); };
  EXPECT_EQ(offset(1), (ContentOffset{0, 1, 1, 0}));  // top-left: right and bottom borders
  EXPECT_EQ(offset(2), (ContentOffset{0, 0, 0, 0}));  // touches the right and bottom edges
  EXPECT_EQ(offset(3), (ContentOffset{0, 0, 1, 0}));
  tab.messages->resizes.clear();
  tab.tiled.set_pane_frames(true);
  EXPECT_EQ(offset(2), ContentOffset::framed());
  ASSERT_EQ(tab.messages->resizes.size(), 3u);
  EXPECT_EQ(tab.messages->resizes[1], (ResizePty{2, 38, 22, std::nullopt, std::nullopt}));
}

TEST(TiledPanes, RenderDrawsContentsFramesAndBoundaries) {
  Tab tab(40, 10, true);
  tab.open_first();
  tab.tiled.get_pane(PaneId::terminal(1))->handle_pty_bytes("hello");
  tab.tiled.set_pane_frames(true);
  output::Output out;
  out.add_clients({1}, std::make_shared<LinkHandler>(), std::nullopt);
  ASSERT_TRUE(tab.tiled.render(out, TiledRenderArgs{}).ok());
  std::string text = testing::chunks_text(out.character_chunks[1]);
  EXPECT_NE(text.find("hello"), std::string::npos);
  EXPECT_NE(text.find("Pane #1"), std::string::npos);
  EXPECT_EQ(out.pane_render_report.all_pane_contents[1].count(PaneId::terminal(1)), 1u);

  Tab frameless(40, 10, false);
  frameless.open_first();
  frameless.add(2);
  output::Output first;
  first.add_clients({1}, std::make_shared<LinkHandler>(), std::nullopt);
  ASSERT_TRUE(frameless.tiled.render(first, TiledRenderArgs{}).ok());
  EXPECT_NE(testing::chunks_text(first.character_chunks[1]).find("│"), std::string::npos);
  output::Output second;
  second.add_clients({1}, std::make_shared<LinkHandler>(), std::nullopt);
  ASSERT_TRUE(frameless.tiled.render(second, TiledRenderArgs{}).ok());
  EXPECT_EQ(testing::chunks_text(second.character_chunks[1]).find("│"), std::string::npos);
}

// ---- active panes

TEST(ActivePanes, FocusReportsGoStraightToTheTerminal) {
  auto messages = std::make_shared<testing::RecordedMessages>();
  OwnedPanes panes;
  panes.emplace(PaneId::terminal(1), terminal(1, geom(0, 0, 10, 5)));
  panes.emplace(PaneId::terminal(2), terminal(2, geom(10, 0, 10, 5)));
  panes.at(PaneId::terminal(1))->handle_pty_bytes("\x1b[?1004h");
  ActivePanes active(messages);
  active.insert(1, PaneId::terminal(1), panes);
  active.insert(1, PaneId::terminal(1), panes);
  active.insert(2, PaneId::terminal(1), panes);
  ASSERT_EQ(messages->writes.size(), 4u);  // in, out, in, in
  EXPECT_EQ(messages->writes[1].second, "\x1b[O");
  messages->writes.clear();
  active.clear(panes);
  EXPECT_EQ(messages->writes.size(), 2u);  // once per client entry

  active.focus_events_enabled = false;
  messages->writes.clear();
  active.insert(1, PaneId::terminal(1), panes);
  active.remove(1, panes);
  EXPECT_TRUE(messages->writes.empty());

  active.insert(3, PaneId::terminal(9), panes);  // not in the map
  EXPECT_EQ(active.get(3), PaneId::terminal(9));
  EXPECT_FALSE(active.last_content(3));
  active.insert(3, PaneId::terminal(2), panes);
  EXPECT_EQ(active.last_content(3), PaneId::terminal(2));
}

// ---- stacks

TEST(StackedPanes, ExpandingMovesTheFlexibleRole) {
  // five members at rows 10 to 18, the third flexible with 5 rows
  auto make = [] {
    Panes p;
    for (std::uint32_t i = 0; i < 5; ++i) {
      PaneGeom g = percent_geom(0, 0, 20, 100.0, 1, 50.0);
      g.stacked = 0;
      if (i == 2) {
        g.y = 12;
        g.rows = Dimension{Constraint::Percent(50.0), 5};
      } else {
        g.rows = Dimension::fixed(1);
        g.y = i < 2 ? 10 + i : 14 + i;
      }
      p.add(i + 1, g);
    }
    return p;
  };
  auto rows = [](const Panes& p) {
    std::string s;
    for (std::uint32_t i = 1; i <= 5; ++i) {
      const auto& g = p.owned.at(PaneId::terminal(i))->position_and_size();
      s += std::to_string(g.y) + "+" + std::to_string(g.rows.inner) + " ";
    }
    return s;
  };
  auto first = make();
  ASSERT_TRUE(StackedPanes(pane_refs(first.owned, {})).expand_pane(PaneId::terminal(1)).ok());
  EXPECT_EQ(rows(first), "10+5 15+1 16+1 17+1 18+1 ");
  auto fifth = make();
  ASSERT_TRUE(StackedPanes(pane_refs(fifth.owned, {})).expand_pane(PaneId::terminal(5)).ok());
  EXPECT_EQ(rows(fifth), "10+1 11+1 12+1 13+1 14+5 ");
  auto lowest = make();
  ASSERT_TRUE(StackedPanes(pane_refs(lowest.owned, {})).make_lowest_pane_in_stack_flexible(PaneId::terminal(2)).ok());
  EXPECT_EQ(rows(lowest), rows(fifth));

  auto laid = make();
  StackedPanes view(pane_refs(laid.owned, {}));
  EXPECT_EQ(view.position_and_size_of_stack(PaneId::terminal(4))->rows.inner, 9u);
  EXPECT_EQ(*view.min_stack_height(PaneId::terminal(4)), 5u);
  EXPECT_EQ(view.next_stack_id(), 1u);
  auto [under, over] = *view.stacked_pane_ids_under_and_over_flexible_panes();
  EXPECT_EQ(under, (std::set<PaneId>{PaneId::terminal(4), PaneId::terminal(5)}));
  EXPECT_EQ(over, (std::set<PaneId>{PaneId::terminal(1), PaneId::terminal(2)}));
}

TEST(StackedPanes, RoomInAStackNeedsSixRows) {
  for (std::size_t rows : {5u, 6u}) {
    Panes p;
    PaneGeom g = percent_geom(0, 0, 20, 100.0, rows, 100.0);
    g.stacked = 0;
    p.add(1, g);
    TiledPaneGrid grid(pane_refs(p.owned, {}), Size{rows, 20}, Viewport{0, 0, rows, 20});
    auto room = grid.make_room_in_stack_of_pane_id_for_pane(PaneId::terminal(1));
    if (rows == 5) {
      ASSERT_FALSE(room.ok());
      EXPECT_EQ(room.error().display(), "Not enough room for another pane!");
    } else {
      ASSERT_TRUE(room.ok());
      EXPECT_EQ(room->rows.inner, 5u);
      EXPECT_EQ(room->y, 1u);
      EXPECT_EQ(p.at(1), "0,0 20x1");
    }
  }
}

TEST(TiledPaneGrid, FindRoomForANewPane) {
  struct Case {
    std::size_t cols, rows;
    std::optional<std::size_t> ratio;
    std::optional<SplitDirection> expected;
  };
  const std::vector<Case> cases = {
      {80, 24, std::nullopt, SplitDirection::Horizontal},
      {80, 24, 2, SplitDirection::Vertical},
      {10, 10, std::nullopt, std::nullopt},
      {200, 4, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    Panes p;
    p.add(1, percent_geom(0, 0, c.cols, 100.0, c.rows, 100.0));
    TiledPaneGrid grid(pane_refs(p.owned, {}), Size{c.rows, c.cols}, Viewport{0, 0, c.rows, c.cols});
    auto room = grid.find_room_for_new_pane(c.ratio);
    EXPECT_EQ(room ? std::optional<SplitDirection>(room->second) : std::nullopt, c.expected)
        << c.cols << "x" << c.rows;
  }
}

TEST(TiledPaneGrid, HoleFillingHandsDeepBandsToShallowNeighbours) {
  // above a pane 90 wide: A at x 0 (45 wide, 20 high), B at x 45 (45 wide, 10 high)
  Panes p;
  p.add(1, percent_geom(0, 0, 45, 50.0, 20, 40.0));
  p.add(2, percent_geom(45, 10, 45, 50.0, 10, 20.0));
  p.add(3, percent_geom(0, 20, 90, 100.0, 10, 20.0));
  TiledPaneGrid grid(pane_refs(p.owned, {}), Size{30, 90}, Viewport{0, 0, 30, 90});
  auto shallow = grid.fill_geom_holes_horizontally_upwards({PaneId::terminal(1), PaneId::terminal(2)});
  ASSERT_TRUE(shallow.ok());
  EXPECT_EQ(*shallow, std::vector<PaneId>{PaneId::terminal(2)});
  EXPECT_EQ(p.at(2), "0,10 90x10");
  EXPECT_EQ(p.at(1), "0,0 45x10");
}

}  // namespace
}  // namespace korrin::panes

namespace korrin::panes {
namespace {

TEST(TiledPanes, StackedResizeUndoesTheOppositeResize) {
  testing::Tab tab(100, 10);
  tab.open_first();
  tab.add(2);
  const ResizeStrategy grow{Resize::Increase, std::nullopt, false};
  const ResizeStrategy shrink{Resize::Decrease, std::nullopt, false};
  auto before = tab.at(1);
  auto decreased = tab.tiled.stacked_resize_pane_with_id(PaneId::terminal(1), shrink, std::nullopt);
  ASSERT_TRUE(decreased.ok());
  EXPECT_TRUE(*decreased);
  EXPECT_NE(tab.at(1), before);
  auto restored = tab.tiled.stacked_resize_pane_with_id(PaneId::terminal(1), grow, std::nullopt);
  ASSERT_TRUE(restored.ok());
  EXPECT_TRUE(*restored);
  EXPECT_EQ(tab.at(1), before);
  EXPECT_EQ(tab.at(2), "50,0 50x10");
}

TEST(TiledPanes, StackedIncreaseOfALonePaneGoesFullscreenOnlyWithOthers) {
  testing::Tab alone(80, 24);
  alone.open_first();
  auto r = alone.tiled.stacked_resize_pane_with_id(PaneId::terminal(1), {Resize::Increase, std::nullopt, false},
                                                   std::nullopt);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);  // nothing to hide: no fullscreen

  testing::Tab tab(80, 24);
  tab.open_first();
  tab.add(2);
  tab.tiled.toggle_pane_fullscreen(PaneId::terminal(1));
  auto left = tab.tiled.stacked_resize_pane_with_id(PaneId::terminal(1), {Resize::Decrease, std::nullopt, false},
                                                    std::nullopt);
  ASSERT_TRUE(left.ok());
  EXPECT_TRUE(*left);
  EXPECT_FALSE(tab.tiled.fullscreen_is_active());
}

}  // namespace
}  // namespace korrin::panes

namespace korrin::panes {
namespace {

TEST(TiledPanes, StackedIncreaseFoldsNeighboursThatCannotShrink) {
  testing::Tab tab(40, 20);
  tab.open_first();
  tab.add(2);  // 1 above 2, ten rows each
  ASSERT_EQ(tab.at(2), "0,10 40x10");
  auto grown = tab.tiled.stacked_resize_pane_with_id(PaneId::terminal(2), {Resize::Increase, std::nullopt, false},
                                                     std::nullopt);
  ASSERT_TRUE(grown.ok());
  EXPECT_TRUE(*grown);
  EXPECT_EQ(tab.at(1), "0,0 40x1");
  EXPECT_EQ(tab.at(2), "0,1 40x19");
  auto* pane = tab.tiled.get_pane(PaneId::terminal(2));
  EXPECT_TRUE(pane->position_and_size().stacked.has_value());
  EXPECT_TRUE(pane->position_and_size().rows.constraint.is_percent());

  // the opposite resize puts both back
  auto shrunk = tab.tiled.stacked_resize_pane_with_id(PaneId::terminal(2), {Resize::Decrease, std::nullopt, false},
                                                      std::nullopt);
  ASSERT_TRUE(shrunk.ok());
  EXPECT_EQ(tab.at(1), "0,0 40x10");
  EXPECT_EQ(tab.at(2), "0,10 40x10");
}

}  // namespace
}  // namespace korrin::panes
