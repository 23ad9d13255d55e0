// What plugins and the session metadata are told about a session.
#include <gtest/gtest.h>

#include "bus_recorder.hpp"
#include "screen.hpp"
#include "tab/pane_info.hpp"

using namespace korrin;
using namespace korrin::testing;
using korrin::screen::Screen;

namespace {

struct Session {
  BusRecorder bus;
  Screen screen;
  std::vector<size_t> tabs;

  Session() : screen(bus.senders, Size{24, 80}, settings(), ModeInfo{}, "reports") {
    for (std::uint32_t terminal : {1u, 2u}) {
      auto index = screen.new_tab(std::nullopt, 1);
      EXPECT_TRUE(index);
      EXPECT_TRUE(screen.apply_layout_to_tab(*index, TiledPaneLayout{}, {{terminal, std::nullopt}}, 1));
      tabs.push_back(*index);
    }
    for (ClientId c : {1, 2}) {
      EXPECT_TRUE(screen.add_client(c, c == 2));
      screen.set_client_size(c, Size{24, 80});
    }
  }
  static screen::ScreenSettings settings() {
    screen::ScreenSettings s;
    s.tab.default_shell = "/bin/sh";
    return s;
  }
  // (plugin, client) → event of every entry of every batch sent so far.
  std::vector<std::tuple<std::optional<std::uint32_t>, std::optional<ClientId>, Event>> plugin_entries() {
    std::vector<std::tuple<std::optional<std::uint32_t>, std::optional<ClientId>, Event>> out;
    for (auto& update : bus.plugin_sent<plugin_instr::Update>())
      for (auto& e : update.events) out.push_back(std::move(e));
    return out;
  }
};

}  // namespace

TEST(ScreenReports, EachClientGetsItsOwnTabListFromTheTargetedPlugins) {
  Session s;
  s.screen.plugin_event_subscriptions[{7, 1}] = {EventType::TabUpdate, EventType::PaneUpdate};
  s.screen.plugin_event_subscriptions[{8, 2}] = {EventType::TabUpdate};
  s.screen.plugin_event_subscriptions[{9, 2}] = {};
  s.plugin_entries();
  auto session_form = s.screen.generate_and_report_tab_state();
  ASSERT_TRUE(session_form);
  ASSERT_EQ(session_form->size(), 2u);
  EXPECT_TRUE((*session_form)[0].active);
  EXPECT_EQ((*session_form)[0].other_focused_clients, (std::vector<ClientId>{1, 2}));
  EXPECT_FALSE((*session_form)[1].active);

  auto entries = s.plugin_entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(std::get<0>(entries[0]), 7u);
  EXPECT_EQ(std::get<1>(entries[0]), ClientId{1});
  const auto& list = std::get<ev::TabUpdate>(std::get<2>(entries[0]).value).tabs;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[0].active);
  EXPECT_EQ(list[0].other_focused_clients, (std::vector<ClientId>{2}));
  EXPECT_EQ(list[1].tab_id, s.tabs[1]);
  EXPECT_EQ(std::get<0>(entries[1]), 8u);

  auto manifest = s.screen.generate_and_report_pane_state();
  ASSERT_TRUE(manifest);
  ASSERT_EQ(manifest->panes.at(0).size(), 1u);
  EXPECT_TRUE(manifest->panes.at(0)[0].is_focused);
  entries = s.plugin_entries();
  ASSERT_EQ(entries.size(), 1u);  // only plugin 7 asked for pane updates
  EXPECT_EQ(std::get<0>(entries[0]), 7u);
}

TEST(ScreenReports, FullReportRecordsThisSessionAndListsTheMachine) {
  Session s;
  s.screen.session_incarnation = "run-1";
  SessionInfo other;
  other.name = "another";
  other.is_current_session = true;  // a stale flag from the scan
  s.screen.session_infos_on_machine["another"] = other;
  s.plugin_entries();
  ASSERT_TRUE(s.screen.log_and_report_session_state());

  std::vector<background_jobs::job::ReportSessionInfo> reports;
  int status_queries = 0;
  while (auto job = s.bus.jobs->try_recv()) {
    if (auto* r = kind_if<background_jobs::job::ReportSessionInfo>(job->first.kind)) reports.push_back(*r);
    if (kind_if<background_jobs::job::QueryKorrinWebServerStatus>(job->first.kind)) ++status_queries;
  }
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(status_queries, 1);
  const SessionInfo& mine = reports[0].session_info;
  EXPECT_EQ(mine.name, "reports");
  EXPECT_EQ(mine.tabs.size(), 2u);
  EXPECT_EQ(mine.connected_clients, 2u);
  EXPECT_EQ(mine.web_client_count, 1u);
  EXPECT_EQ(mine.session_incarnation, "run-1");
  EXPECT_EQ(mine.pane_history.at(1), (std::vector<PaneId>{PaneId::terminal(1)}));

  std::vector<SessionInfo> listed;
  for (auto& [plugin, client, event] : s.plugin_entries()) {
    if (auto* update = std::get_if<ev::SessionUpdate>(&event.value)) {
      EXPECT_FALSE(plugin);
      listed = update->sessions;
    }
  }
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].name, "another");
  EXPECT_FALSE(listed[0].is_current_session);
  EXPECT_TRUE(listed[1].is_current_session);
  EXPECT_TRUE(s.screen.session_infos_on_machine.count("reports"));
}

TEST(ScreenReports, PaneInfoAndPaneListOrder) {
  Session s;
  auto* tab = s.screen.get_indexed_tab(s.tabs[0]);
  tab::NewPaneRequest split;
  split.pid = PaneId::terminal(5);
  split.placement.value = NewPanePlacement::Tiled{Direction::Right, std::nullopt};
  split.client_id = 1;
  ASSERT_TRUE(s.screen.new_pane(split, s.tabs[0]));

  PaneGroups::Groups groups{{2, {PaneId::terminal(9), PaneId::terminal(8), PaneId::terminal(5)}},
                            {5, {PaneId::terminal(5)}},
                            {6, {PaneId::terminal(1)}}};
  auto info = tab::pane_info_for_pane(PaneId::terminal(5), *tab->get_pane_with_id(PaneId::terminal(5)), groups);
  EXPECT_EQ(info.index_in_pane_group, (std::map<ClientId, std::uint64_t>{{2, 2}, {5, 0}}));
  EXPECT_FALSE(info.terminal_command);
  EXPECT_EQ(info.pane_content_x, info.pane_x + 1);

  auto rows = s.screen.collect_pane_list(false);
  std::vector<std::pair<size_t, std::uint32_t>> order;
  for (const auto& r : rows) order.emplace_back(r.tab_position, r.pane.id);
  EXPECT_EQ(order, (std::vector<std::pair<size_t, std::uint32_t>>{{0, 1}, {0, 5}, {1, 2}}));
}
