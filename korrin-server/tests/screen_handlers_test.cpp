// The screen's handlers for client requests, over recording thread senders:
// a command-line caller with no tab of its own acts on the first client's
// tab; focus, size and tab requests change what the client sees; failures
// reach the caller's completion.
#include <gtest/gtest.h>

#include "bus_recorder.hpp"
#include "list_queries.hpp"
#include "screen_handlers.hpp"

using namespace korrin;
using namespace korrin::testing;
namespace sh = korrin::screen_handlers;

namespace {

constexpr ClientId USER = 1;
constexpr ClientId COMMAND_LINE = 9;

struct Session {
  BusRecorder bus;
  screen::Screen screen{bus.senders, Size{20, 80}, screen::ScreenSettings{}, ModeInfo{}};
  sh::Context context{screen, bus.senders};

  Session() {
    auto index = screen.new_tab(std::string("first"), USER);
    EXPECT_TRUE(index);
    EXPECT_TRUE(screen.apply_layout_to_tab(*index, TiledPaneLayout{}, {{1, std::nullopt}}, USER));
    screen.set_client_size(USER, Size{20, 80});
    EXPECT_TRUE(screen.recompute_tab_size(*index));
  }
  screen::Tab& tab() { return *screen.get_active_tab(USER).value(); }
  // A completion and the receiving end that shows what it delivered.
  static std::pair<NotificationEnd, Receiver<ActionCompletionResult>> completion() { return completion_channel(); }
  void split(std::uint32_t id, Direction d) {
    auto [done, rx] = completion();
    done.resolution = NotificationResolution::Pending;
    screen_instr::NewPane np{PaneId::terminal(id), std::nullopt, std::nullopt, std::nullopt,
                             NewPanePlacement{NewPanePlacement::Tiled{d, std::nullopt}}, false,
                             ClientTabIndexOrPaneId::client(COMMAND_LINE), std::move(done), false};
    sh::handle(context, np);
    auto got = rx.try_recv();
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->error_message);
  }
};

}  // namespace

TEST(ScreenHandlers, CommandLineSplitFocusAndResizeActOnTheUsersTab) {
  Session s;
  s.split(2, Direction::Right);
  ASSERT_EQ(s.tab().get_tiled_pane_ids().size(), 2u);
  EXPECT_EQ(s.tab().get_active_pane_id(USER), PaneId::terminal(2));

  screen_instr::MoveFocusLeft left{COMMAND_LINE, std::nullopt};
  sh::handle(s.context, left);
  EXPECT_EQ(s.tab().get_active_pane_id(USER), PaneId::terminal(1));

  tab::Pane* first = s.tab().get_pane_with_id(PaneId::terminal(1));
  const auto before = first->cols();
  screen_instr::Resize grow{COMMAND_LINE, ResizeStrategy{Resize::Increase, Direction::Right, true}, std::nullopt};
  sh::handle(s.context, grow);
  EXPECT_GT(first->cols(), before);

  s.bus.pty_writes<pty_write_instr::Write>();
  screen_instr::WriteCharacter typed{std::nullopt, Bytes{'h', 'i'}, false, COMMAND_LINE, std::nullopt};
  sh::handle(s.context, typed);
  auto writes = s.bus.pty_writes<pty_write_instr::Write>();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].terminal_id, 1u);
  EXPECT_EQ(text_of(writes[0].bytes), "hi");
}

TEST(ScreenHandlers, TabNamesSwitchesAndRenames) {
  Session s;
  auto second = s.screen.new_tab(std::string("second"), USER);
  ASSERT_TRUE(second);
  ASSERT_TRUE(s.screen.apply_layout_to_tab(*second, TiledPaneLayout{}, {{2, std::nullopt}}, USER));

  auto [done, rx] = Session::completion();
  screen_instr::QueryTabNames query{COMMAND_LINE, std::move(done)};
  sh::handle(s.context, query);
  auto logs = s.bus.server_sent<server_instr::Log>();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].lines, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(logs[0].client_id, COMMAND_LINE);
  EXPECT_TRUE(logs[0].completion) << "the answer carries the completion";

  screen_instr::GoToTab go{1, USER, std::nullopt};
  sh::handle(s.context, go);
  EXPECT_EQ(s.tab().name, "first");
  screen_instr::RenameTab rename{0, Bytes{'n', 0xff}, std::nullopt};
  sh::handle(s.context, rename);
  EXPECT_EQ(s.tab().name, "n\xEF\xBF\xBD") << "position 0 is the first tab; bad bytes become U+FFFD";

  auto [missing, missing_rx] = Session::completion();
  screen_instr::GoToTabName by_name{"nope", std::nullopt, false, USER, std::move(missing)};
  sh::handle(s.context, by_name);
  auto got = missing_rx.try_recv();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->error_message, "Tab named \"nope\" not found");
  EXPECT_EQ(got->exit_status, 1);
}

TEST(ScreenHandlers, RequestsForMissingPanesFailTheirCaller) {
  Session s;
  auto [done, rx] = Session::completion();
  screen_instr::WriteToPaneId write{Bytes{'x'}, PaneId::terminal(42), std::move(done)};
  sh::handle(s.context, write);
  auto got = rx.try_recv();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->error_message, "failed to find pane Terminal(42)");

  // The last pane's exit closes the last tab: the session has nothing left
  // to show, and the server is told so.
  screen_instr::ClosePane exited{PaneId::terminal(1), std::nullopt, std::nullopt, 0};
  sh::handle(s.context, exited);
  EXPECT_EQ(s.bus.pty_sent<pty_instr::ClosePane>().size(), 1u);
  EXPECT_TRUE(s.screen.tabs().empty());
  auto renders = s.bus.server_sent<server_instr::Render>();
  ASSERT_FALSE(renders.empty());
  EXPECT_FALSE(renders.back().output.has_value());
}

TEST(ScreenHandlers, ListsAnswerWithPanesAndTabs) {
  Session s;
  s.split(2, Direction::Down);
  auto [tx, rx] = bounded<std::shared_ptr<std::vector<PaneListEntry>>>(1);
  screen_instr::ListPanes panes{false, std::move(tx)};
  sh::handle(s.context, panes);
  auto list = rx.try_recv();
  ASSERT_TRUE(list && *list);
  ASSERT_EQ((*list)->size(), 2u);
  EXPECT_EQ((*list)->at(0).tab_name, "first");
  EXPECT_EQ((*list)->at(1).pane.is_focused, true);

  auto [ttx, trx] = bounded<std::optional<TabInfo>>(1);
  screen_instr::GetCurrentTabInfo current{COMMAND_LINE, std::move(ttx)};
  sh::handle(s.context, current);
  auto info = trx.try_recv();
  ASSERT_TRUE(info && *info);
  EXPECT_EQ((*info)->name, "first");
}

TEST(ScreenHandlers, DumpsGoBackToTheRequesterAndTargetedDumpsCheckTheTab) {
  Session s;
  ASSERT_TRUE(s.screen.handle_pty_bytes(1, "dumped-text"));
  screen_instr::DumpScreen plain;
  plain.client_id_1 = USER;
  plain.client_id_2 = COMMAND_LINE;
  sh::handle(s.context, plain);
  auto logs = s.bus.server_sent<server_instr::Log>();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].client_id, COMMAND_LINE);
  EXPECT_NE(logs[0].lines.at(0).find("dumped-text"), std::string::npos);

  auto [done, rx] = Session::completion();
  screen_instr::DumpScreen stale;
  stale.client_id_1 = COMMAND_LINE;
  stale.pane_id = PaneId::terminal(1);
  stale.target_identity = DumpScreenTargetIdentity{9, "first", s.screen.session_incarnation, "x"};
  stale.completion = std::move(done);
  sh::handle(s.context, stale);
  auto errors = s.bus.server_sent<server_instr::LogError>();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].lines, std::vector<std::string>{"refusing dump: tab ID 9 no longer exists"});
  errors.clear();  // lets the completion go
  auto got = rx.try_recv();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->exit_status, 1);
}

TEST(ScreenHandlers, MovingAndClosingTabs) {
  Session s;
  auto second = s.screen.new_tab(std::string("second"), USER);
  ASSERT_TRUE(second);
  ASSERT_TRUE(s.screen.apply_layout_to_tab(*second, TiledPaneLayout{}, {{2, std::nullopt}}, USER));
  ASSERT_EQ(s.tab().name, "second");
  screen_instr::MoveTabLeft left{USER, std::nullopt};
  sh::handle(s.context, left);
  EXPECT_EQ(s.tab().position, 0u);

  screen_instr::CloseTab close{USER, std::nullopt};
  sh::handle(s.context, close);
  ASSERT_EQ(s.screen.tabs().size(), 1u);
  for (const auto& r : s.bus.server_sent<server_instr::Render>()) EXPECT_TRUE(r.output) << "one tab is left";
  screen_instr::CloseTab last{USER, std::nullopt};
  sh::handle(s.context, last);
  EXPECT_TRUE(s.screen.tabs().empty());
  auto renders = s.bus.server_sent<server_instr::Render>();
  ASSERT_FALSE(renders.empty());
  EXPECT_FALSE(renders.back().output.has_value()) << "the session ends with its last tab";
}
