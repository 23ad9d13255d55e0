// A session's screen end to end over recording thread senders: a tab from a
// layout, typing, output, splitting, two clients and forwarded queries.
#include <gtest/gtest.h>

#include "bus_recorder.hpp"
#include "screen.hpp"

using namespace korrin;
using namespace korrin::testing;
using korrin::screen::Screen;

namespace {

screen::ScreenSettings settings() {
  screen::ScreenSettings s;
  s.tab.default_shell = "/bin/sh";
  return s;
}

struct Session {
  BusRecorder bus;
  Screen screen{bus.senders, Size{10, 40}, settings(), ModeInfo{}};
  size_t tab = 0;

  Session() {
    auto index = screen.new_tab(std::nullopt, 1);
    EXPECT_TRUE(index);
    tab = *index;
  }
  void open_first_tab() {
    ASSERT_TRUE(screen.apply_layout_to_tab(tab, TiledPaneLayout{}, {{1, std::nullopt}}, 1));
    screen.set_client_size(1, Size{10, 40});
  }
  std::map<ClientId, std::string> render() {
    EXPECT_TRUE(screen.render_to_clients());
    std::map<ClientId, std::string> out;
    for (auto& r : bus.server_sent<server_instr::Render>())
      if (r.output)
        for (auto& [c, s] : *r.output) out[c] += s;
    return out;
  }
};

}  // namespace

TEST(ScreenMainRoad, FirstTabTypingAndEcho) {
  Session s;
  ASSERT_TRUE(s.screen.handle_pty_bytes(1, "early "));  // the tab is still pending: held back
  s.open_first_tab();
  auto resizes = s.bus.pty_writes<pty_write_instr::ResizePty>();
  ASSERT_FALSE(resizes.empty());
  EXPECT_EQ(resizes.back().terminal_id, 1u);
  EXPECT_EQ(resizes.back().cols, 38);  // a frame on every side
  EXPECT_EQ(resizes.back().rows, 8);

  ASSERT_TRUE(s.screen.write_to_active_terminal(std::nullopt, "ls\r", false, 1));
  auto writes = s.bus.pty_writes<pty_write_instr::Write>();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(text_of(writes[0].bytes), "ls\r");
  EXPECT_EQ(writes[0].terminal_id, 1u);

  s.bus.jobs_sent<background_jobs::job::RenderToClients>();
  ASSERT_TRUE(s.screen.handle_pty_bytes(1, "hello"));
  EXPECT_FALSE(s.bus.jobs_sent<background_jobs::job::RenderToClients>().empty());
  auto out = s.render();
  ASSERT_TRUE(out.count(1));
  EXPECT_NE(out[1].find("early hello"), std::string::npos);
  EXPECT_NE(out[1].find("┌ Pane #1 "), std::string::npos);
  EXPECT_EQ(out[1].rfind("\x1b[?25l\x1b[m\x1b[2J", 0), 0u);  // hidden cursor and a clear first
  // Nothing changed: the next pass sends nothing.
  EXPECT_TRUE(s.render().empty());
}

TEST(ScreenMainRoad, SplitAndClose) {
  Session s;
  s.open_first_tab();
  tab::NewPaneRequest split;
  split.pid = PaneId::terminal(2);
  split.placement.value = NewPanePlacement::Tiled{Direction::Right, std::nullopt};
  split.client_id = 1;
  ASSERT_TRUE(s.screen.new_pane(split, std::nullopt));
  auto* tab = s.screen.get_indexed_tab(s.tab);
  ASSERT_EQ(tab->get_tiled_pane_ids().size(), 2u);
  EXPECT_EQ(tab->get_active_pane_id(1), PaneId::terminal(2));
  auto out = s.render();
  EXPECT_NE(out[1].find("Pane #2"), std::string::npos);

  ASSERT_TRUE(s.screen.close_pane(PaneId::terminal(2)));
  EXPECT_EQ(tab->get_tiled_pane_ids().size(), 1u);
  EXPECT_EQ(tab->get_active_pane_id(1), PaneId::terminal(1));
  auto closed = s.bus.screen_sent<screen_instr::NotifyPaneClosedToSubscribers>();
  ASSERT_EQ(closed.size(), 1u);
}

TEST(ScreenMainRoad, SplitWithoutRoomIsRefused) {
  Session s;
  ASSERT_TRUE(s.screen.apply_layout_to_tab(s.tab, TiledPaneLayout{}, {{1, std::nullopt}}, 1));
  s.screen.set_client_size(1, Size{6, 12});
  tab::NewPaneRequest split;
  split.pid = PaneId::terminal(2);
  split.placement.value = NewPanePlacement::Tiled{Direction::Down, std::nullopt};
  split.client_id = 1;
  ASSERT_TRUE(s.screen.new_pane(split, std::nullopt));
  EXPECT_EQ(s.screen.get_indexed_tab(s.tab)->get_tiled_pane_ids().size(), 1u);
  auto closes = s.bus.pty_sent<pty_instr::ClosePane>();
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].pane_id, PaneId::terminal(2));
  auto errors = s.bus.jobs_sent<background_jobs::job::DisplayPaneError>();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, "CAN'T SPLIT!");
}

TEST(ScreenMainRoad, TwoClientsOfDifferentSizes) {
  Session s;
  s.open_first_tab();
  ASSERT_TRUE(s.screen.add_client(2, false));
  s.screen.set_client_size(2, Size{8, 30});
  auto* tab = s.screen.get_indexed_tab(s.tab);
  EXPECT_EQ(tab->size, (Size{8, 30}));
  auto resizes = s.bus.pty_writes<pty_write_instr::ResizePty>();
  ASSERT_FALSE(resizes.empty());
  EXPECT_EQ(resizes.back().cols, 28);
  EXPECT_EQ(resizes.back().rows, 6);
  ASSERT_TRUE(s.screen.handle_pty_bytes(1, "x"));
  auto out = s.render();
  ASSERT_TRUE(out.count(1) && out.count(2));
  EXPECT_NE(out[2].find("x"), std::string::npos);
  // The frame's right edge sits at column 30 for both.
  EXPECT_NE(out[1].find("\x1b[2;30H"), std::string::npos);
  s.screen.remove_client(2);
  EXPECT_EQ(tab->size, (Size{10, 40}));
}

TEST(ScreenMainRoad, HostQueriesAreForwardedAndAnswered) {
  Session s;
  s.open_first_tab();
  s.bus.pty_writes<pty_write_instr::Write>();
  ASSERT_TRUE(s.screen.handle_pty_bytes(1, "\x1b]11;?\x07"));
  auto raised = s.bus.screen_sent<screen_instr::ForwardHostQuery>();
  ASSERT_EQ(raised.size(), 1u);
  s.screen.forward_host_query(raised[0].pane_id, *raised[0].query);
  auto asked = s.bus.server_sent<server_instr::ForwardQueryToHost>();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(text_of(asked[0].query), "\x1b]11;?\x07");
  s.screen.forwarded_reply_from_host(asked[0].token, "\x1b]11;rgb:0000/0000/0000\x07");
  auto writes = s.bus.pty_writes<pty_write_instr::Write>();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(text_of(writes[0].bytes), "\x1b]11;rgb:0000/0000/0000\x07");
}

TEST(ScreenMainRoad, NotificationIdsAreNamespaced) {
  struct Case {
    const char* metadata;
    const char* expected;
  } cases[] = {
      {"i=abc:p=?", "i=p5q.abc:p=?:a=report"},
      {"a=focus", "i=p5.:a=focus,report"},
      {"a=focus,report:i=x", "a=focus,report:i=p5r.x"},
  };
  for (const auto& c : cases) EXPECT_EQ(tab::namespace_notification_id(5, c.metadata), c.expected) << c.metadata;
}

TEST(ScreenMainRoad, NotificationsSkipWebViewers) {
  Session s;
  s.open_first_tab();
  ASSERT_TRUE(s.screen.add_client(2, true));
  ASSERT_TRUE(s.screen.handle_pty_bytes(1, "\x1b]99;i=1;hi\x07"));
  auto renders = s.bus.server_sent<server_instr::Render>();
  bool seen = false;
  for (auto& r : renders) {
    if (!r.output) continue;
    EXPECT_FALSE(r.output->count(2));
    if (r.output->count(1) && r.output->at(1).find("]99;") != std::string::npos) seen = true;
  }
  EXPECT_TRUE(seen);
}

TEST(ScreenMainRoad, ClipboardFromAPaneSkipsWebViewers) {
  Session s;
  s.open_first_tab();
  ASSERT_TRUE(s.screen.add_client(2, true));
  // "hi" in Base64 is "aGk=".
  ASSERT_TRUE(s.screen.handle_pty_bytes(1, "\x1b]52;c;aGk=\x07"));
  bool seen = false;
  for (auto& r : s.bus.server_sent<server_instr::Render>()) {
    if (!r.output) continue;
    EXPECT_FALSE(r.output->count(2));
    if (r.output->count(1) && r.output->at(1) == "\x1b]52;c;aGk=\x1b\\") seen = true;
  }
  EXPECT_TRUE(seen);
}
