// A terminal pane's identity, geometry, titles, frames, held commands,
// completions and snapshots.
#include <gtest/gtest.h>

#include <algorithm>

#include "pane_support.hpp"

namespace korrin::panes {
namespace {

using testing::chunks_text;
using testing::geom;
using testing::grid_line;
using testing::terminal;

TEST(PaneId, OrderAndTextForms) {
  std::vector<PaneId> ids{PaneId::plugin(1), PaneId::terminal(7), PaneId::terminal(2)};
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<PaneId>{PaneId::terminal(2), PaneId::terminal(7), PaneId::plugin(1)}));
  EXPECT_EQ(PaneId::terminal(0).to_string(), "terminal_0");
  EXPECT_EQ(PaneId::plugin(42).to_string(), "plugin_42");
  EXPECT_EQ(PaneId::terminal(3).debug(), "Terminal(3)");
}

TEST(PaneGeometry, ReducingNeedsFiveCellsLeft) {
  struct Case {
    std::size_t rows, by;
    bool can;
  };
  for (auto c : {Case{7, 2, true}, Case{7, 3, false}, Case{5, 1, false}, Case{3, 3, false}}) {
    auto pane = terminal(1, geom(0, 0, c.rows, c.rows));
    EXPECT_EQ(pane->can_reduce_height_by(c.by), c.can) << c.rows << " by " << c.by;
    EXPECT_EQ(pane->can_reduce_width_by(c.by), c.can) << c.rows << " by " << c.by;
  }
}

TEST(PaneGeometry, OverrideCountsEverywhereButTheBaseGeometry) {
  auto pane = terminal(1, geom(0, 0, 10, 10));
  pane->set_geom_override(geom(20, 5, 8, 4));
  EXPECT_EQ(pane->x(), 20u);
  EXPECT_EQ(pane->rows(), 4u);
  EXPECT_TRUE(pane->contains(Position{5, 27}));
  EXPECT_FALSE(pane->contains(Position{0, 0}));
  EXPECT_EQ(pane->right_boundary_x_coords(), 28u);
  EXPECT_EQ(pane->bottom_boundary_y_coords(), 9u);
  EXPECT_EQ(pane->position_and_size().x, 0u);
  EXPECT_EQ(pane->grid().width(), 8u);
  pane->reset_size_and_position_override();
  EXPECT_EQ(pane->x(), 0u);
  EXPECT_EQ(pane->grid().width(), 10u);
}

TEST(PaneGeometry, ContentOffsetWiderThanThePane) {
  auto pane = terminal(1, geom(3, 0, 1, 4));
  pane->set_content_offset(ContentOffset{0, 0, 1, 1});
  EXPECT_EQ(pane->get_content_columns(), 0u);
  EXPECT_EQ(pane->right_boundary_x_content_coords(), 4u);
  pane->set_content_offset(ContentOffset::framed());
  EXPECT_EQ(pane->get_content_rows(), 2u);
  EXPECT_EQ(pane->bottom_boundary_y_content_coords(), 3u);
}

TEST(PaneGeometry, EdgesOverlapsAndFrameBands) {
  auto pane = terminal(1, geom(0, 0, 10, 4));
  EXPECT_EQ(pane->get_edge_at_position(Position{2, 5}), PaneCorner::BottomRight);
  EXPECT_EQ(pane->get_edge_at_position(Position{0, 0}), PaneCorner::TopLeft);
  EXPECT_EQ(pane->get_edge_at_position(Position{1, 9}), PaneCorner::TopRight);
  EXPECT_EQ(pane->get_edge_at_position(Position{3, 4}), PaneCorner::BottomLeft);
  EXPECT_FALSE(pane->get_edge_at_position(Position{4, 0}));

  auto right = terminal(2, geom(10, 2, 5, 4));
  EXPECT_TRUE(right->is_directly_right_of(*pane));
  EXPECT_TRUE(pane->is_directly_left_of(*right));
  EXPECT_TRUE(pane->horizontally_overlaps_with(*right));
  EXPECT_EQ(pane->get_horizontal_overlap_with(*right), 2u);
  EXPECT_FALSE(pane->vertically_overlaps_with(*right));
  auto below = terminal(3, geom(0, 4, 10, 4));
  EXPECT_TRUE(below->is_directly_below(*pane));
  EXPECT_FALSE(pane->horizontally_overlaps_with(*below));

  pane->set_borderless(false);
  EXPECT_TRUE(pane->position_is_on_frame(Position{0, 4}));
  EXPECT_TRUE(pane->position_is_on_frame(Position{2, 9}));
  EXPECT_FALSE(pane->position_is_on_frame(Position{1, 1}));
  EXPECT_EQ(pane->relative_position(Position{2, 3}), (Position{1, 2}));
}

TEST(TerminalPane, TitlesAndNames) {
  auto pane = terminal(1, geom(0, 0, 20, 5), 4);
  EXPECT_EQ(pane->current_title(), "Pane #4");
  EXPECT_EQ(pane->layout_title(), "Pane #4");
  pane->handle_pty_bytes("\x1b]0;vim\x07");
  EXPECT_EQ(pane->current_title(), "vim");
  EXPECT_FALSE(pane->custom_title());

  pane->store_pane_name();
  pane->update_name("ab");
  pane->update_name("\x7f");
  EXPECT_EQ(pane->custom_title(), std::optional<std::string>("a"));
  pane->load_pane_name();
  EXPECT_FALSE(pane->custom_title());
  pane->update_name("\x7f");  // on an empty name: still empty, still redraws
  EXPECT_FALSE(pane->custom_title());
  EXPECT_TRUE(pane->should_render());
  EXPECT_EQ(pane->render_terminal_title(InputMode::RenamePane), make_terminal_title("Enter name..."));
  pane->rename("work\xff");
  EXPECT_EQ(pane->current_title(), "work\xef\xbf\xbd");
}

FrameParams focused_params() {
  FrameParams p;
  p.focused_client = 1;
  p.focused_by_viewer = true;
  return p;
}

std::string frame_text(TerminalPane& pane, InputMode mode = InputMode::Normal) {
  auto r = pane.render_frame(1, focused_params(), mode);
  EXPECT_TRUE(r.ok());
  if (!r.ok() || !*r) return "<none>";
  return chunks_text((*r)->chunks);
}

TEST(TerminalPane, FrameTitles) {
  struct Case {
    const char* name;
    std::function<void(TerminalPane&)> setup;
    InputMode mode;
    const char* title;
  };
  const std::vector<Case> cases = {
      {"rename with an empty name", [](TerminalPane&) {}, InputMode::RenamePane, "Enter name..."},
      {"search being entered", [](TerminalPane&) {}, InputMode::EnterSearch, "Enter search..."},
      {"search with options",
       [](TerminalPane& p) {
         p.update_search_term("foo");
         p.toggle_search_case_sensitivity();
         p.toggle_search_wrap();
       },
       InputMode::Search, "SEARCHING: foo [c, w]"},
      {"search without options", [](TerminalPane& p) { p.update_search_term("foo"); }, InputMode::Search,
       "SEARCHING: foo "},
      {"bell", [](TerminalPane& p) {
         p.handle_pty_bytes("\x1b]0;vim\x07");
         p.set_bell_notification(true);
       },
       InputMode::Normal, "vim [!]"},
      {"override text replaces the title", [](TerminalPane& p) {
         p.set_bell_notification(true);
         p.add_red_pane_frame_color_override(std::string("FAILED"));
       },
       InputMode::Normal, "FAILED"},
  };
  for (const auto& c : cases) {
    auto pane = terminal(1, geom(0, 0, 40, 5));
    pane->set_borderless(false);
    c.setup(*pane);
    EXPECT_NE(frame_text(*pane, c.mode).find(c.title), std::string::npos) << c.name;
  }
}

TEST(TerminalPane, FramesAreDrawnOnlyWhenChanged) {
  auto pane = terminal(1, geom(0, 0, 20, 5));
  pane->set_borderless(false);
  EXPECT_NE(frame_text(*pane), "<none>");
  EXPECT_EQ(frame_text(*pane), "<none>");
  pane->set_title("other");
  EXPECT_NE(frame_text(*pane), "<none>");
  pane->set_frame(true);
  EXPECT_NE(frame_text(*pane), "<none>");
  pane->set_borderless(true);
  pane->render_full_viewport();
  EXPECT_EQ(frame_text(*pane), "<none>");
}

TEST(TerminalPane, SynchronizedOutputHoldsBackFramesFor150ms) {
  auto pane = terminal(1, geom(0, 0, 20, 5));
  pane->set_borderless(false);
  auto t0 = PaneClock::now();
  PaneTime now = t0;
  pane->set_clock_for_tests([&] { return now; });
  frame_text(*pane);
  pane->handle_pty_bytes("\x1b[?2026h");
  pane->set_title("changed");
  now = *pane->grid().synchronized_update_start + std::chrono::milliseconds(100);
  EXPECT_TRUE(pane->is_mid_frame());
  EXPECT_EQ(frame_text(*pane), "<none>");
  now = *pane->grid().synchronized_update_start + std::chrono::milliseconds(150);
  EXPECT_FALSE(pane->is_mid_frame());
  EXPECT_NE(frame_text(*pane), "<none>");
}

TEST(TerminalPane, RenderDrawsChangedContentAtTheContentOrigin) {
  auto pane = terminal(1, geom(2, 3, 20, 5));
  pane->set_borderless(false);
  pane->handle_pty_bytes("hi");
  auto r = pane->render(std::nullopt);
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(*r);
  ASSERT_FALSE((*r)->chunks.empty());
  EXPECT_EQ((*r)->chunks[0].x, 3u);
  EXPECT_EQ((*r)->chunks[0].y, 4u);
  EXPECT_FALSE(pane->should_render());
  auto again = pane->render(std::nullopt);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(*again);
}

TEST(TerminalPane, CursorAndFakeCursor) {
  auto pane = terminal(1, geom(10, 2, 20, 5));
  pane->set_borderless(false);
  pane->handle_pty_bytes("ab");
  EXPECT_EQ(pane->cursor_coordinates(std::nullopt), (CursorCoordinates{3, 1, true}));
  pane->handle_pty_bytes("\x1b[D");
  auto fake = pane->render_fake_cursor(PaletteColor{}, PaletteColor{});
  ASSERT_TRUE(fake);
  EXPECT_EQ(fake->rfind("\x1b[4;13H\x1b[m", 0), 0u) << *fake;
  EXPECT_EQ(fake->back(), 'b');
  auto cells = pane->drain_fake_cursors();
  ASSERT_TRUE(cells);
  EXPECT_EQ(cells->size(), 1u);
  EXPECT_FALSE(pane->drain_fake_cursors());
  pane->handle_pty_bytes("\x1b[?25l");
  EXPECT_FALSE(pane->render_fake_cursor(PaletteColor{}, PaletteColor{}));
  EXPECT_FALSE(pane->cursor_coordinates(std::nullopt)->visible);
}

TEST(TerminalPane, ResizingToTheSameSizeStillRewraps) {
  auto pane = terminal(1, geom(0, 0, 10, 3));
  pane->handle_pty_bytes("0123456789abc");
  EXPECT_EQ(grid_line(*pane, 1), "abc");
  pane->set_geom(geom(0, 0, 5, 3));
  EXPECT_EQ(grid_line(*pane, 1), "56789");
  pane->set_geom(geom(0, 0, 5, 3));
  EXPECT_EQ(pane->grid().width(), 5u);
  EXPECT_EQ(pane->grid().height(), 3u);
}

TEST(TerminalPane, LayoutTransactionDefersRefits) {
  auto pane = terminal(1, geom(0, 0, 10, 3));
  pane->begin_layout_transaction();
  pane->set_geom(geom(0, 0, 20, 6));
  EXPECT_EQ(pane->grid().width(), 10u);
  pane->commit_layout_transaction();
  EXPECT_EQ(pane->grid().width(), 20u);

  pane->begin_layout_transaction();
  pane->set_geom(geom(0, 0, 8, 6));
  pane->rollback_layout_transaction();
  EXPECT_EQ(pane->grid().width(), 20u);
}

TEST(TerminalPane, PinnedFlagSurvivesSetGeom) {
  auto pane = terminal(1, geom(0, 0, 10, 3));
  pane->toggle_pinned();
  auto g = geom(1, 1, 10, 3);
  g.is_pinned = false;
  pane->set_geom(g);
  EXPECT_TRUE(pane->position_and_size().is_pinned);
}

TEST(TerminalPane, PercentHeightChangesOnlyOnPercentDimensions) {
  auto pane = terminal(1, testing::percent_geom(0, 0, 10, 50.0, 10, 40.0));
  pane->reduce_height(10.0);
  pane->increase_width(5.0);
  EXPECT_DOUBLE_EQ(pane->position_and_size().rows.constraint.percent, 30.0);
  EXPECT_DOUBLE_EQ(pane->position_and_size().cols.constraint.percent, 55.0);
  auto fixed = terminal(2, geom(0, 0, 10, 10));
  fixed->reduce_height(10.0);
  EXPECT_TRUE(fixed->position_and_size().rows.constraint.is_fixed());
}

TEST(TerminalPane, ClearScreenKeepsTheAlternateScreen) {
  auto pane = terminal(1, geom(0, 0, 10, 3));
  pane->handle_pty_bytes("abc");
  pane->clear_screen();
  EXPECT_EQ(grid_line(*pane, 0), "");
  pane->handle_pty_bytes("\x1b[?1049hxyz");
  pane->clear_screen();
  EXPECT_EQ(grid_line(*pane, 0), "xyz");
  EXPECT_TRUE(pane->is_alternate_mode_active());
}

TEST(TerminalPane, DefaultColoursAsHexText) {
  auto pane = terminal(1, geom(0, 0, 10, 3));
  EXPECT_EQ(pane->get_pane_default_colors(), (std::pair<std::optional<std::string>, std::optional<std::string>>{}));
  pane->set_pane_default_colors(std::string("#1e1e2e"), std::nullopt);
  EXPECT_EQ(pane->get_pane_default_colors().first, std::optional<std::string>("#1e1e2e"));
}

TEST(TerminalPane, ScrollingAndLineNumber) {
  auto pane = terminal(1, geom(0, 0, 10, 3));
  for (int i = 0; i < 10; ++i) pane->handle_pty_bytes("line\r\n");
  EXPECT_EQ(pane->get_line_number(), std::optional<std::size_t>(8 + 2 + 1));
  pane->scroll_up(2, 1);
  EXPECT_TRUE(pane->is_scrolled());
  pane->clear_scroll();
  EXPECT_FALSE(pane->is_scrolled());
}

TEST(TerminalPane, SelectionDraggedPastTheTopScrollsAtMostEvery10ms) {
  auto pane = terminal(1, geom(0, 0, 10, 3));
  for (int i = 0; i < 10; ++i) pane->handle_pty_bytes("l" + std::to_string(i) + "\r\n");
  PaneTime now = PaneClock::now() + std::chrono::seconds(1);
  pane->set_clock_for_tests([&] { return now; });
  pane->start_selection(Position{0, 0}, 1);
  pane->update_selection(Position{-1, 0}, 1);
  auto below_after_one = pane->grid().lines_below.size();
  EXPECT_EQ(below_after_one, 1u);
  now += std::chrono::milliseconds(5);
  pane->update_selection(Position{-1, 0}, 1);
  EXPECT_EQ(pane->grid().lines_below.size(), 1u);
  now += std::chrono::milliseconds(10);
  pane->update_selection(Position{-1, 0}, 1);
  EXPECT_EQ(pane->grid().lines_below.size(), 2u);
}

TEST(TerminalPane, FloatingFramePinClick) {
  auto pane = terminal(1, geom(0, 0, 20, 5));
  pane->set_borderless(false);
  auto params = focused_params();
  params.floating = true;
  ASSERT_TRUE(pane->render_frame(1, params, InputMode::Normal).ok());
  // w = 20: the pin sits at content columns 14 to 16 of the top row
  EXPECT_FALSE(pane->intercept_left_mouse_click(Position{0, 13}, 1));
  EXPECT_FALSE(pane->intercept_left_mouse_click(Position{1, 15}, 1));
  EXPECT_FALSE(pane->intercept_left_mouse_click(Position{0, 15}, 2));
  EXPECT_TRUE(pane->intercept_left_mouse_click(Position{0, 15}, 1));
  EXPECT_TRUE(pane->position_and_size().is_pinned);
}

// ---- held commands and completions

TEST(TerminalPaneHold, ExitedAndFirstRun) {
  auto pane = terminal(1, geom(0, 0, 40, 10));
  pane->hold(0, false, testing::command("ls"));
  EXPECT_TRUE(pane->exited());
  EXPECT_EQ(pane->exit_status(), std::optional<int>(0));
  EXPECT_FALSE(pane->banner());
  ASSERT_TRUE(pane->invoked_with());
  EXPECT_TRUE(pane->invoked_with()->command());

  auto first = terminal(2, geom(0, 0, 40, 10));
  first->hold(std::nullopt, true, testing::command("ls"));
  EXPECT_FALSE(first->exited());
  EXPECT_FALSE(first->exit_status());
  EXPECT_TRUE(first->banner());
  // row 5 and column 11 counted from 1
  EXPECT_EQ(grid_line(*first, 4).find("Waiting to run: ls"), 10u);

  EXPECT_FALSE(terminal(3, geom(0, 0, 10, 3))->rerun());
  auto rerun = first->rerun();
  ASSERT_TRUE(rerun);
  EXPECT_FALSE(first->is_held());
  EXPECT_FALSE(first->banner());
  EXPECT_EQ(grid_line(*first, 4), "");
}

TEST(TerminalPaneHold, BannerControlLineSitsBelowTheMiddle) {
  auto pane = terminal(1, geom(0, 0, 80, 24));
  pane->hold(std::nullopt, true, testing::command("htop"));
  // row 14 and column 17, both counted from 1
  EXPECT_EQ(grid_line(*pane, 13), std::string(16, ' ') + "<ENTER> run, <ESC> drop to shell, <Ctrl-c> exit");
  pane->set_geom(geom(0, 0, 60, 24));
  EXPECT_EQ(grid_line(*pane, 13), std::string(6, ' ') + "<ENTER> run, <ESC> drop to shell, <Ctrl-c> exit");
}

// The waiting side of a command-line caller: what it has been sent so far.
struct Delivery {
  std::optional<Receiver<ActionCompletionResult>> receiver;
  std::vector<ActionCompletionResult> results;
  int count() {
    while (auto r = receiver->try_recv()) results.push_back(std::move(*r));
    return static_cast<int>(results.size());
  }
};

std::unique_ptr<NotificationEnd> completion(Delivery& d, std::optional<UnblockCondition> condition) {
  auto [end, receiver] = completion_channel();
  d.receiver.emplace(std::move(receiver));
  auto boxed = std::make_unique<NotificationEnd>(std::move(end));
  boxed->unblock_condition = condition;
  return boxed;
}

TEST(TerminalPaneHold, CompletionsAreReleasedByTheirCondition) {
  struct Case {
    const char* name;
    std::optional<UnblockCondition> condition;
    std::vector<int> exits;
    int delivered;
  };
  const std::vector<Case> cases = {
      {"on failure waits through a success", UnblockCondition::OnExitFailure, {0}, 0},
      {"on failure released by a failure", UnblockCondition::OnExitFailure, {0, 2}, 1},
      {"on success released by a success", UnblockCondition::OnExitSuccess, {0}, 1},
      {"on success waits through a failure", UnblockCondition::OnExitSuccess, {3}, 0},
      {"any exit released at once", UnblockCondition::OnAnyExit, {4}, 1},
      {"no condition stays attached", std::nullopt, {0}, 0},
  };
  for (const auto& c : cases) {
    Delivery d;
    auto pane = terminal(1, geom(0, 0, 10, 3));
    EXPECT_FALSE(pane->attach_blocking_completion(completion(d, c.condition))) << c.name;
    for (int code : c.exits) pane->update_exit_status(code);
    EXPECT_EQ(d.count(), c.delivered) << c.name;
    if (c.delivered) {
      EXPECT_EQ(d.results[0].exit_status, std::optional<std::int32_t>(c.exits.back())) << c.name;
      EXPECT_TRUE(pane->can_attach_blocking_completion()) << c.name;
    } else {
      ASSERT_TRUE(pane->notification_end()) << c.name;
      EXPECT_EQ(pane->notification_end()->exit_status, std::optional<int>(c.exits.back())) << c.name;
    }
  }
}

TEST(TerminalPaneHold, CompletionAttachedAfterTheEnd) {
  Delivery d;
  auto pane = terminal(1, geom(0, 0, 10, 3));
  pane->hold(0, false, testing::command("true"));
  EXPECT_FALSE(pane->attach_blocking_completion(completion(d, UnblockCondition::OnExitSuccess)));
  EXPECT_EQ(d.count(), 1);
  EXPECT_TRUE(pane->can_attach_blocking_completion());

  Delivery first, second;
  auto busy = terminal(2, geom(0, 0, 10, 3));
  EXPECT_FALSE(busy->attach_blocking_completion(completion(first, UnblockCondition::OnExitFailure)));
  auto refused = busy->attach_blocking_completion(completion(second, UnblockCondition::OnExitFailure));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->affected_pane_id, std::nullopt);
  busy.reset();  // dropping the pane delivers what it holds
  EXPECT_EQ(first.count(), 1);
}

TEST(TerminalPaneHold, FrameColourOverrides) {
  auto pane = terminal(1, geom(0, 0, 10, 3));
  EXPECT_FALSE(pane->frame_color_override());
  pane->add_red_pane_frame_color_override(std::nullopt);
  EXPECT_TRUE(pane->frame_color_override());
  pane->clear_pane_frame_color_override();
  EXPECT_FALSE(pane->frame_color_override());
}

TEST(TerminalPaneHold, SerializeTakesTheAskedScrollback) {
  auto pane = terminal(1, geom(0, 0, 10, 2));
  pane->handle_pty_bytes("a\r\nb\r\nc\r\nd");
  ASSERT_EQ(pane->grid().lines_above.size(), 2u);
  auto count_lines = [](const std::optional<std::string>& s) {
    return s ? std::count(s->begin(), s->end(), '\n') + 1 : 0;
  };
  EXPECT_EQ(count_lines(pane->serialize(std::nullopt)), 2);
  EXPECT_EQ(count_lines(pane->serialize(0)), 4);
  EXPECT_EQ(count_lines(pane->serialize(3)), 4);
  EXPECT_EQ(count_lines(pane->serialize(1)), 3);
  auto text = *pane->serialize(1);
  EXPECT_NE(text.find('b'), std::string::npos);
  EXPECT_EQ(text.find('a'), std::string::npos);
}

TEST(TerminalPaneHighlights, HitsPreferHigherLayersAndCaptureGroups) {
  auto pane = terminal(1, geom(0, 0, 40, 3));
  pane->handle_pty_bytes("see issue #42 now");
  RegexHighlight hint;
  hint.pattern = "issue #(\\d+)";
  hint.context = {{"kind", "issue"}};
  RegexHighlight tool;
  tool.pattern = "#\\d+";
  tool.layer = HighlightLayer::Tool;
  RegexHighlight bad;
  bad.pattern = "(";
  pane->set_plugin_regex_highlights(7, {hint, bad}, StyleDeclaration{});
  auto hit = pane->plugin_highlight_at(Position{0, 11});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->matched_text, "42");
  EXPECT_EQ(hit->plugin_id, 7u);
  EXPECT_EQ(hit->context.at("kind"), "issue");
  EXPECT_FALSE(pane->plugin_highlight_at(Position{0, 4}));  // outside the group

  pane->set_plugin_regex_highlights(8, {tool}, StyleDeclaration{});
  hit = pane->plugin_highlight_at(Position{0, 11});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->plugin_id, 8u);
  EXPECT_EQ(hit->matched_text, "#42");

  pane->clear_plugin_highlights(8);
  pane->clear_plugin_highlights(7);
  EXPECT_FALSE(pane->plugin_highlight_at(Position{0, 11}));
}

TEST(TerminalPaneHighlights, SamePatternKeepsOneEntryPerHoverFlag) {
  auto pane = terminal(1, geom(0, 0, 40, 3));
  RegexHighlight plain;
  plain.pattern = "x";
  RegexHighlight hover = plain;
  hover.on_hover = true;
  pane->set_plugin_regex_highlights(1, {plain, hover}, StyleDeclaration{});
  pane->set_plugin_regex_highlights(1, {plain}, StyleDeclaration{});
  EXPECT_EQ(pane->grid().plugin_highlights.at(1).size(), 2u);
}

TEST(TerminalPaneHighlights, HoverRedrawsOnlyWithHoverHighlights) {
  auto pane = terminal(1, geom(0, 0, 40, 5));
  EXPECT_FALSE(pane->set_hover_position(Position{3, 10}));
  EXPECT_EQ(pane->grid().hover_position, (std::optional<Position>(Position{3, 10})));
  RegexHighlight hover;
  hover.pattern = "x";
  hover.on_hover = true;
  pane->set_plugin_regex_highlights(1, {hover}, StyleDeclaration{});
  EXPECT_FALSE(pane->set_hover_position(Position{3, 10}));
  EXPECT_TRUE(pane->set_hover_position(std::nullopt));
}

}  // namespace
}  // namespace korrin::panes
