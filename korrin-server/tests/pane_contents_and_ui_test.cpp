// One pane drawn for the clients that see it: frame colours, contents,
// titles and other users' cursors.
#include <gtest/gtest.h>

#include "pane_support.hpp"
#include "ui/pane_contents_and_ui.hpp"

using namespace korrin;
using namespace korrin::panes::testing;
using korrin::ui::PaneContentsAndUi;

namespace {

Style themed() {
  Style s;
  s.colors.frame_selected.base = PaletteColor::eight_bit(1);
  s.colors.frame_highlight.base = PaletteColor::eight_bit(2);
  s.colors.frame_highlight.emphasis_0 = PaletteColor::eight_bit(3);
  s.colors.frame_highlight.emphasis_1 = PaletteColor::eight_bit(4);
  s.colors.multiplayer_user_colors.player_2 = PaletteColor::eight_bit(5);
  return s;
}

}  // namespace

TEST(PaneContentsAndUi, FrameColours) {
  auto pane = terminal(1, geom(0, 0, 20, 5));
  output::Output out;
  const PaneId me = PaneId::terminal(1);
  struct Case {
    const char* name;
    bool multiple_users;
    bool mirrored;
    InputMode mode;
    ClientId client;
    std::map<ClientId, std::vector<PaneId>> groups;
    bool hovered;
    std::optional<std::pair<uint8_t, size_t>> expected;  // palette index, precedence
  } cases[] = {
      {"single user", false, false, InputMode::Normal, 2, {}, false, std::pair<uint8_t, size_t>{1, 3}},
      {"several users", true, false, InputMode::Normal, 2, {}, false, std::pair<uint8_t, size_t>{5, 3}},
      {"mirrored", true, true, InputMode::Normal, 2, {}, false, std::pair<uint8_t, size_t>{1, 3}},
      {"other mode", true, false, InputMode::Pane, 2, {}, false, std::pair<uint8_t, size_t>{2, 3}},
      {"no player colour", true, false, InputMode::Normal, 11, {}, false, std::nullopt},
      {"grouped and focused", false, false, InputMode::Normal, 2, {{2, {me}}}, false, std::pair<uint8_t, size_t>{4, 3}},
  };
  for (const auto& c : cases) {
    PaneContentsAndUi ui(*pane, out, themed(), c.multiple_users, std::nullopt, c.groups);
    ui.with_active_panes({{c.client, me}});
    auto colour = ui.frame_color(c.client, c.mode, c.mirrored);
    ASSERT_EQ(colour.has_value(), c.expected.has_value()) << c.name;
    if (!colour) continue;
    EXPECT_EQ(colour->first, PaletteColor::eight_bit(c.expected->first)) << c.name;
    EXPECT_EQ(colour->second, c.expected->second) << c.name;
  }
  // Unfocused: hover gives precedence 1; without frame_unselected, no colour.
  PaneContentsAndUi ui(*pane, out, themed(), false, std::nullopt, {{3, {me}}});
  ui.with_mouse_hover_pane_id({{1, me}});
  EXPECT_EQ(ui.frame_color(1, InputMode::Normal, false)->second, 1u);
  EXPECT_FALSE(ui.frame_color(2, InputMode::Normal, false));
  EXPECT_EQ(ui.frame_color(3, InputMode::Normal, false)->second, 2u);
  // An override wins over focus outside a group.
  pane->add_red_pane_frame_color_override(std::nullopt);
  PaneContentsAndUi red(*pane, out, themed(), false, std::nullopt, {});
  red.with_active_panes({{1, me}});
  EXPECT_EQ(red.frame_color(1, InputMode::Normal, false)->second, 4u);
}

TEST(PaneContentsAndUi, ContentsTitleAndFrameReachTheClients) {
  auto pane = terminal(1, geom(0, 0, 20, 5));
  pane->set_content_offset(panes::ContentOffset::framed());
  pane->handle_pty_bytes("hello");
  output::Output out;
  out.add_clients({1, 2}, nullptr, std::nullopt);
  PaneContentsAndUi ui(*pane, out, themed(), true, std::nullopt, {});
  ui.with_active_panes({{1, PaneId::terminal(1)}});
  ASSERT_TRUE(ui.render_pane_frame(1, InputMode::Normal, false, false, true));
  std::optional<std::string> last_title;
  ui.render_terminal_title_if_needed(1, InputMode::Normal, last_title);
  ui.render_terminal_title_if_needed(2, InputMode::Normal, last_title);  // not focused there
  ASSERT_TRUE(last_title);
  const size_t posts = out.post_vte_instructions[1].size();
  ui.render_terminal_title_if_needed(1, InputMode::Normal, last_title);  // unchanged: not sent again
  EXPECT_EQ(out.post_vte_instructions[1].size(), posts);
  EXPECT_FALSE(out.post_vte_instructions.count(2));
  ASSERT_TRUE(ui.render_pane_contents_to_multiple_clients({1, 2}));
  auto texts = out.serialize();
  ASSERT_TRUE(texts);
  EXPECT_NE(texts->at(1).find("hello"), std::string::npos);
  EXPECT_NE(texts->at(2).find("hello"), std::string::npos);
  EXPECT_NE(texts->at(1).find("┌"), std::string::npos);
  EXPECT_EQ(texts->at(2).find("┌"), std::string::npos);
}

TEST(PaneContentsAndUi, FakeCursorHiddenUnderAFloatingPane) {
  auto pane = terminal(1, geom(0, 0, 20, 5));
  pane->handle_pty_bytes("ab");
  for (bool covered : {false, true}) {
    output::Output out;
    std::optional<output::FloatingPanesStack> stack;
    if (covered) stack = output::FloatingPanesStack{{geom(0, 0, 10, 3)}};
    out.add_clients({1, 2}, nullptr, stack);
    PaneContentsAndUi ui(*pane, out, themed(), true, std::nullopt, {});
    ui.with_active_panes({{2, PaneId::terminal(1)}});
    ASSERT_TRUE(ui.render_fake_cursor_if_needed(1));
    EXPECT_EQ(out.post_vte_instructions.count(1) != 0, !covered) << covered;
  }
}
