// Each client's group of marked panes.
#include <gtest/gtest.h>

#include "pane_groups.hpp"

using namespace korrin;

TEST(PaneGroups, PluginOpensWhenAGroupFirstGetsPanes) {
  PaneGroups g;
  const PaneId a = PaneId::terminal(1), b = PaneId::terminal(2);
  EXPECT_TRUE(g.toggle_pane_id_in_group(a, 1));
  EXPECT_FALSE(g.toggle_pane_id_in_group(b, 1));
  EXPECT_FALSE(g.toggle_pane_id_in_group(a, 1));
  EXPECT_FALSE(g.toggle_pane_id_in_group(b, 1));  // empty again
  EXPECT_TRUE(g.toggle_pane_id_in_group(a, 1));   // empty to non-empty
  // Regrouping nothing for a client that never had a group still opens it.
  EXPECT_TRUE(g.group_and_ungroup({}, {}, {7}));
  EXPECT_TRUE(g.get_client_pane_group(7).empty());
  EXPECT_TRUE(g.get_client_pane_group(9).empty());
}

TEST(PaneGroups, DuplicatesFromRegroupingAreToggledAway) {
  PaneGroups g;
  const PaneId a = PaneId::terminal(1);
  g.add_pane_id_to_group(a, 1);
  g.group_and_ungroup({a}, {}, {1});
  EXPECT_EQ(g.client_groups().at(1).size(), 2u);
  g.toggle_pane_id_in_group(a, 1);
  EXPECT_TRUE(g.client_groups().at(1).empty());
}

TEST(PaneGroups, PruningReportsEmptiedGroups) {
  PaneGroups g;
  g.add_pane_id_to_group(PaneId::terminal(1), 1);
  g.add_pane_id_to_group(PaneId::terminal(2), 2);
  auto emptied = g.retain_only_existing_panes([](PaneId p) { return p.id == 2; });
  EXPECT_EQ(emptied, std::vector<PaneGroups::ClientId>{1});
  EXPECT_EQ(g.get_client_pane_group(2).size(), 1u);
}

TEST(PaneGroups, PluginGeometry) {
  EXPECT_EQ(multiple_select_geometry(40, 100), (LaunchGeometry{2, 26, 48, 12}));
  EXPECT_EQ(multiple_select_geometry(20, 200), (LaunchGeometry{2, 8, 60, 10}));
  EXPECT_EQ(multiple_select_geometry(8, 10).y, 0u);
  EXPECT_EQ(multiple_select_geometry(0, 0), (LaunchGeometry{2, 0, 48, 10}));
}
