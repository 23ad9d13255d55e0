// Operation sequences on a tab's floating panes against their geometry,
// z-order and focus.
#include <gtest/gtest.h>

#include "panes/floating_panes/floating_panes.hpp"
#include "tiled_support.hpp"

namespace korrin::panes {
namespace {

using testing::geom;
using testing::terminal;

struct Layer {
  TabCells cells;
  std::shared_ptr<testing::RecordedMessages> messages = std::make_shared<testing::RecordedMessages>();
  FloatingPanes floating;

  explicit Layer(std::size_t cols = 80, std::size_t rows = 24, std::vector<ClientId> clients = {1})
      : cells(testing::Tab::make_cells(cols, rows, clients)),
        floating(cells, ModeInfo{}, Style{}, false, messages) {}

  void add(std::uint32_t id, PaneGeom g, bool pinned = false) {
    g.is_pinned = pinned;
    auto pane = terminal(id, g);
    if (pinned) pane->set_pinned(true);
    floating.add_pane(PaneId::terminal(id), std::move(pane));
  }
  void add_placed(std::uint32_t id) {
    auto g = floating.find_room_for_new_pane();
    ASSERT_TRUE(g);
    add(id, *g);
  }
  std::string at(std::uint32_t id) const {
    Pane* p = floating.get_pane(PaneId::terminal(id));
    if (!p) return "gone";
    const auto& g = p->current_geom();
    return std::to_string(g.x) + "," + std::to_string(g.y) + " " + std::to_string(g.cols.inner) + "x" +
           std::to_string(g.rows.inner);
  }
  std::vector<std::uint32_t> z() const {
    std::vector<std::uint32_t> out;
    for (auto id : floating.z_indices()) out.push_back(id.id);
    return out;
  }
  std::optional<std::uint32_t> focus(ClientId c = 1) const {
    auto p = floating.active_panes.get(c);
    if (!p) return std::nullopt;
    return p->id;
  }
};

TEST(FloatingPanes, PinnedPanesStayOnTop) {
  Layer layer;
  layer.add(1, geom(0, 0, 10, 5), true);
  layer.add(2, geom(5, 2, 10, 5));
  EXPECT_EQ(layer.z(), (std::vector<std::uint32_t>{2, 1}));
  layer.floating.focus_pane(PaneId::terminal(2), 1);
  EXPECT_EQ(layer.z(), (std::vector<std::uint32_t>{2, 1}));
  layer.add(3, geom(0, 0, 10, 5));
  layer.add(3, geom(0, 0, 10, 5));
  EXPECT_EQ(layer.z(), (std::vector<std::uint32_t>{2, 3, 3, 1}));
  ASSERT_TRUE(layer.floating.remove_pane(PaneId::terminal(3)));
  EXPECT_EQ(layer.z(), (std::vector<std::uint32_t>{2, 1}));
}

TEST(FloatingPanes, FocusingForOneClientFocusesForAll) {
  Layer layer(80, 24, {1, 2});
  layer.add(1, geom(0, 0, 20, 10));
  layer.add(2, geom(30, 0, 20, 10));
  layer.floating.get_pane(PaneId::terminal(2))->handle_pty_bytes("\x1b[?1004h");
  layer.floating.focus_pane(PaneId::terminal(2), 1);
  EXPECT_EQ(layer.focus(1), 2u);
  EXPECT_EQ(layer.focus(2), 2u);
  // in, out, in for the asking client; one in for the other
  EXPECT_EQ(layer.messages->writes.size(), 4u);
  layer.floating.focus_pane(PaneId::terminal(9), 1);
  EXPECT_EQ(layer.focus(1), 2u);
}

TEST(FloatingPanes, ActivatingOnePaneLeavesTheOthersDormant) {
  Layer layer;
  layer.add(1, geom(0, 0, 20, 10));
  layer.add(2, geom(30, 0, 20, 10));
  layer.add(3, geom(60, 0, 20, 10));
  layer.add(4, geom(0, 12, 20, 10), true);
  layer.floating.activate_only(PaneId::terminal(2));
  EXPECT_TRUE(layer.floating.show_panes);
  EXPECT_EQ(layer.floating.dormant, (std::set<PaneId>{PaneId::terminal(1), PaneId::terminal(3)}));
  EXPECT_FALSE(layer.floating.get_pane_id_at(Position{5, 5}, false));
  EXPECT_EQ(layer.floating.get_pane_id_at(Position{15, 5}, false), PaneId::terminal(4));
  EXPECT_FALSE(layer.floating.activation_exhausted());
  layer.floating.remove_pane(PaneId::terminal(2));
  EXPECT_TRUE(layer.floating.activation_exhausted());
  auto stack = layer.floating.stack();
  ASSERT_TRUE(stack);
  EXPECT_EQ(stack->layers.size(), 1u);
}

TEST(FloatingPanes, PanelsVisitedUnpinsPanelPanes) {
  Layer layer;
  layer.add(1, geom(0, 0, 20, 10), true);
  EXPECT_TRUE(layer.floating.has_pinned_panes());
  layer.floating.panels_visited = true;
  EXPECT_FALSE(layer.floating.has_pinned_panes());
}

TEST(FloatingPanes, HitTestingPrefersTheHigherPane) {
  Layer layer;
  layer.add(1, geom(0, 0, 20, 10));
  layer.add(2, geom(10, 5, 20, 10));
  EXPECT_EQ(layer.floating.get_pane_id_at(Position{6, 12}, false), PaneId::terminal(2));
  layer.floating.focus_pane_for_all_clients(PaneId::terminal(1));
  EXPECT_EQ(layer.floating.get_pane_id_at(Position{6, 12}, false), PaneId::terminal(1));
  EXPECT_FALSE(layer.floating.get_pane_id_at(Position{20, 70}, false));
}

TEST(FloatingPanes, ClientsOfAClosedPaneGoToTheMostRecentPane) {
  Layer layer(80, 24, {1, 2});
  layer.add(1, geom(0, 0, 20, 10));
  layer.add(2, geom(30, 0, 20, 10));
  layer.add(3, geom(60, 0, 20, 10));
  layer.floating.focus_pane(PaneId::terminal(3), 1);
  layer.floating.get_pane(PaneId::terminal(1))->set_active_at(PaneClock::now() + std::chrono::seconds(1));
  layer.floating.remove_pane(PaneId::terminal(3));
  layer.floating.move_clients_out_of_pane(PaneId::terminal(3));
  EXPECT_EQ(layer.focus(1), 1u);
  EXPECT_EQ(layer.focus(2), 1u);

  layer.floating.remove_pane(PaneId::terminal(1));
  layer.floating.remove_pane(PaneId::terminal(2));
  layer.floating.move_clients_out_of_pane(PaneId::terminal(1));
  EXPECT_FALSE(layer.focus(1));
}

TEST(FloatingPanes, ReplacingKeepsPlaceAndClients) {
  Layer layer;
  layer.add(1, geom(5, 5, 20, 10));
  layer.add(2, geom(40, 5, 20, 10));
  layer.floating.focus_pane(PaneId::terminal(1), 1);
  auto old = layer.floating.replace_pane(PaneId::terminal(1), terminal(7, geom(0, 0, 1, 1)));
  ASSERT_TRUE(old.ok());
  EXPECT_EQ(layer.at(7), "5,5 20x10");
  EXPECT_EQ(layer.z(), (std::vector<std::uint32_t>{2, 7}));
  EXPECT_EQ(layer.focus(), 7u);
  auto unknown = layer.floating.replace_pane(PaneId::terminal(42), terminal(8, geom(0, 0, 1, 1)));
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().display(), "failed to remove unknown pane with ID Terminal(42)");
  EXPECT_FALSE(layer.floating.replace_active_pane(terminal(9, geom(0, 0, 1, 1)), 5).ok());
}

TEST(FloatingPanes, FramesFollowTheBorderlessFlag) {
  Layer layer;
  layer.add(1, geom(0, 0, 20, 10));
  layer.add(2, geom(30, 0, 20, 10));
  layer.floating.get_pane(PaneId::terminal(2))->set_borderless(true);
  ASSERT_TRUE(layer.floating.set_pane_frames().ok());
  EXPECT_EQ(layer.floating.get_pane(PaneId::terminal(1))->get_content_offset(), ContentOffset::framed());
  EXPECT_EQ(layer.floating.get_pane(PaneId::terminal(2))->get_content_offset(), ContentOffset{});
  EXPECT_EQ(layer.messages->resizes.size(), 2u);
  layer.floating.resize_effects_enabled = false;
  ASSERT_TRUE(layer.floating.set_pane_frames().ok());
  EXPECT_EQ(layer.messages->resizes.size(), 2u);
}

// ---- placement

TEST(FloatingPanes, NewPanesCascadeFromTheCentre) {
  Layer layer;
  layer.add_placed(1);
  layer.add_placed(2);
  EXPECT_EQ(layer.at(1), "20,6 40x12");
  EXPECT_EQ(layer.at(2), "22,8 40x12");

  struct Case {
    std::size_t cols, rows;
    std::optional<std::string> first;
  };
  for (auto c : {Case{10, 10, "3,3 5x5"}, Case{9, 20, std::nullopt}, Case{100, 12, "25,3 50x6"}}) {
    Layer small(c.cols, c.rows);
    auto g = small.floating.find_room_for_new_pane();
    std::optional<std::string> got;
    if (g) {
      got = std::to_string(g->x) + "," + std::to_string(g->y) + " " + std::to_string(g->cols.inner) + "x" +
            std::to_string(g->rows.inner);
    }
    EXPECT_EQ(got, c.first) << c.cols << "x" << c.rows;
  }
}

TEST(FloatingPanes, LayoutCoordinatesBecomeGeometries) {
  Layer layer(81, 24);
  FloatingPaneLayout half;
  half.width = PercentOrFixed::Percent(50);
  auto g = layer.floating.position_floating_pane_layout(half);
  ASSERT_TRUE(g.ok());
  EXPECT_EQ(g->cols.inner, 40u);
  EXPECT_EQ(g->x, 20u);

  FloatingPaneLayout tall;
  tall.height = PercentOrFixed::Fixed(30);
  tall.pinned = true;
  tall.logical_position = 3;
  auto t = layer.floating.position_floating_pane_layout(tall);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->rows, Dimension::fixed(24));
  EXPECT_EQ(t->y, 0u);
  EXPECT_TRUE(t->is_pinned);
  EXPECT_EQ(t->logical_position, std::optional<std::size_t>(3));

  Layer tiny(8, 8);
  auto none = tiny.floating.position_floating_pane_layout(half);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().display(), "failed to find position for floating pane");
}

TEST(FloatingPanes, ChangingCoordinatesRaisesAFocusedPane) {
  Layer layer;
  layer.add(1, geom(0, 0, 20, 10));
  layer.add(2, geom(30, 0, 20, 10));
  FloatingPaneCoordinates to{PercentOrFixed::Fixed(3), PercentOrFixed::Fixed(4), std::nullopt, std::nullopt,
                             std::nullopt, std::nullopt};
  ASSERT_TRUE(layer.floating.change_pane_coordinates(PaneId::terminal(1), to).ok());
  EXPECT_EQ(layer.at(1), "3,4 20x10");
  EXPECT_EQ(layer.z(), (std::vector<std::uint32_t>{1, 2}));
  layer.floating.focus_pane(PaneId::terminal(2), 1);
  layer.floating.focus_pane_for_all_clients(PaneId::terminal(1));
  ASSERT_TRUE(layer.floating.change_pane_coordinates(PaneId::terminal(2), to).ok());
  EXPECT_EQ(layer.z(), (std::vector<std::uint32_t>{2, 1}));
  EXPECT_FALSE(layer.floating.change_pane_coordinates(PaneId::terminal(5), to).ok());
}

TEST(FloatingPanes, TerminalResizeSqueezesAndRestores) {
  Layer layer(80, 24);
  layer.add(1, geom(40, 0, 40, 10));  // right edge on the viewport's right edge
  layer.add(2, geom(0, 12, 80, 5));   // the whole width
  layer.floating.resize(Size{24, 70});
  EXPECT_EQ(layer.at(1), "30,0 40x10");
  EXPECT_EQ(layer.at(2), "0,12 70x5");
  *layer.cells.display_area = Size{24, 70};
  layer.cells.viewport->cols = 70;
  layer.floating.resize(Size{24, 80});
  EXPECT_EQ(layer.at(1), "40,0 40x10");
  EXPECT_EQ(layer.at(2), "0,12 80x5");
}

// ---- moving, resizing and focus

TEST(FloatingPanes, StepMovesStopAtTheViewportEdge) {
  Layer layer;
  layer.add(1, geom(4, 16, 10, 5));
  layer.floating.move_pane_left(PaneId::terminal(1));
  EXPECT_EQ(layer.at(1), "0,16 10x5");
  layer.floating.move_pane_left(PaneId::terminal(1));
  EXPECT_EQ(layer.at(1), "0,16 10x5");
  layer.floating.move_pane_down(PaneId::terminal(1));
  EXPECT_EQ(layer.at(1), "0,19 10x5");
  layer.floating.move_pane_right(PaneId::terminal(1));
  EXPECT_EQ(layer.at(1), "10,19 10x5");
  EXPECT_EQ(layer.floating.desired_pane_positions().at(PaneId::terminal(1)).x, 10u);
}

TEST(FloatingPanes, BorderResizes) {
  struct Case {
    const char* name;
    PaneGeom start;
    ResizeStrategy strategy;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"grow right", geom(10, 5, 20, 10), {Resize::Increase, Direction::Right, false}, "10,5 25x10"},
      {"grow left at the edge shrinks from the right", geom(0, 5, 20, 10), {Resize::Increase, Direction::Left, false},
       "0,5 15x10"},
      {"grow bottom at the edge shrinks from the top", geom(0, 14, 20, 10), {Resize::Increase, Direction::Down, false},
       "0,16 20x8"},
      {"shrink a narrow pane from the left", geom(10, 5, 7, 10), {Resize::Decrease, Direction::Left, false},
       "12,5 5x10"},
      {"grow every border", geom(10, 5, 20, 10), {Resize::Increase, std::nullopt, false}, "8,4 24x12"},
      {"no room anywhere keeps a small pane", geom(0, 0, 5, 24), {Resize::Increase, Direction::Left, false},
       "0,0 5x24"},
  };
  for (const auto& c : cases) {
    Layer layer;
    layer.add(1, c.start);
    ASSERT_TRUE(layer.floating.resize_pane_with_id(c.strategy, PaneId::terminal(1)).ok()) << c.name;
    EXPECT_EQ(layer.at(1), c.expected) << c.name;
  }
}

TEST(FloatingPanes, DraggingByTheFrame) {
  Layer layer;
  layer.add(1, geom(10, 5, 20, 10));
  ASSERT_TRUE(layer.floating.set_pane_frames().ok());
  layer.floating.show_panes = true;
  EXPECT_FALSE(layer.floating.move_pane_with_mouse(Position{8, 15}));  // inside the content
  EXPECT_TRUE(layer.floating.move_pane_with_mouse(Position{5, 15}));   // the top border
  EXPECT_TRUE(layer.floating.move_pane_with_mouse(Position{6, 0}));
  EXPECT_EQ(layer.at(1), "0,6 20x10");
  layer.floating.stop_drag();
  layer.floating.show_panes = false;
  EXPECT_FALSE(layer.floating.move_pane_with_mouse(Position{6, 0}));
}

TEST(FloatingPanes, FocusByDirectionAndSwapping) {
  Layer layer(80, 24, {1, 2});
  layer.add(1, geom(0, 5, 10, 10));
  layer.add(2, geom(40, 0, 10, 10));
  layer.add(3, geom(40, 10, 10, 10));
  layer.floating.focus_pane(PaneId::terminal(1), 1);
  EXPECT_TRUE(layer.floating.move_focus(1, *layer.cells.connected_clients, Direction::Right));
  EXPECT_EQ(layer.focus(1), 2u);  // the upper of two at the same x
  EXPECT_EQ(layer.focus(2), 2u);
  EXPECT_TRUE(layer.floating.move_focus(1, *layer.cells.connected_clients, Direction::Left));
  EXPECT_EQ(layer.focus(1), 1u);
  EXPECT_FALSE(layer.floating.move_focus(1, *layer.cells.connected_clients, Direction::Left));
  EXPECT_EQ(layer.focus(1), 1u);

  layer.floating.move_pane(false, PaneId::terminal(3));  // last in reading order swaps with the first
  EXPECT_EQ(layer.at(3), "40,0 10x10");
  EXPECT_EQ(layer.at(2), "40,10 10x10");

  layer.floating.focus_pane_on_edge(Direction::Left, 1);  // greatest x, then greatest y
  EXPECT_EQ(layer.focus(1), 2u);
  layer.floating.focus_pane_on_edge(Direction::Right, 1);
  EXPECT_EQ(layer.focus(1), 1u);
}

TEST(FloatingPanes, RenderDrawsPinnedPanesWhenHidden) {
  Layer layer;
  layer.add(1, geom(0, 0, 20, 10));
  layer.add(2, geom(30, 0, 20, 10), true);
  ASSERT_TRUE(layer.floating.set_pane_frames().ok());
  layer.floating.get_pane(PaneId::terminal(2))->handle_pty_bytes("pinned");
  layer.floating.get_pane(PaneId::terminal(1))->handle_pty_bytes("loose");
  output::Output out;
  out.add_clients({1}, std::make_shared<LinkHandler>(), std::nullopt);
  ASSERT_TRUE(layer.floating.render(out, std::nullopt).ok());
  std::string text = testing::chunks_text(out.character_chunks[1]);
  EXPECT_NE(text.find("pinned"), std::string::npos);
  EXPECT_EQ(text.find("loose"), std::string::npos);

  Layer empty;
  empty.add(1, geom(0, 0, 20, 10));
  output::Output nothing;
  nothing.add_clients({1}, std::make_shared<LinkHandler>(), std::nullopt);
  ASSERT_TRUE(empty.floating.render(nothing, std::nullopt).ok());
  EXPECT_TRUE(nothing.character_chunks[1].empty());
  EXPECT_TRUE(nothing.pane_render_report.all_pane_contents.empty());
  EXPECT_FALSE(empty.floating.stack());
}

}  // namespace
}  // namespace korrin::panes
