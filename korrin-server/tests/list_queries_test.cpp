// The printed forms of the command line's list queries.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "list_queries.hpp"

using namespace korrin;

namespace {

PaneListEntry terminal(std::uint32_t id, std::string title) {
    PaneListEntry e;
    e.pane.id = id;
    e.pane.title = std::move(title);
    e.pane.pane_rows = 10;
    e.pane.pane_columns = 40;
    e.tab_name = "one";
    return e;
}

}  // namespace

TEST(ListQueries, PanesTableColumnsFollowTheFlags) {
    PaneListEntry plugin = terminal(2, "bar");
    plugin.pane.is_plugin = true;
    plugin.pane.plugin_url = "status-bar";
    PaneListEntry shell = terminal(1, "sh");
    shell.pane_cwd = "/tmp";
    const std::vector<PaneListEntry> entries{shell, plugin};
    EXPECT_EQ(format_panes_table({}, {}), std::vector<std::string>{"PANE_ID  TYPE  TITLE"});
    EXPECT_EQ(format_panes_table(entries, {}),
              (std::vector<std::string>{"PANE_ID  TYPE  TITLE", "terminal_1  terminal  sh", "plugin_2  plugin  bar"}));
    auto all = format_panes_table(entries, {true, true, true, true});
    EXPECT_EQ(all[0],
              "TAB_ID  TAB_POS  TAB_NAME  PANE_ID  TYPE  TITLE  COMMAND  CWD  FOCUSED  FLOATING  EXITED  PINNED  X  Y  "
              "ROWS  COLS");
    EXPECT_EQ(all[1], "0  0  one  terminal_1  terminal  sh  -  /tmp  false  false  false  false  0  0  10  40");
    EXPECT_EQ(all[2], "0  0  one  plugin_2  plugin  bar  status-bar  -  false  false  false  false  0  0  10  40");
}

TEST(ListQueries, PanesJsonKeepsDeclarationOrderAndLeavesOutAbsentExtras) {
    EXPECT_EQ(format_panes_as_json({}), std::vector<std::string>{"[]"});
    auto text = format_panes_as_json({terminal(1, "sh")});
    ASSERT_EQ(text.size(), 1u);
    auto j = nlohmann::ordered_json::parse(text[0]);
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0].begin().key(), "id");
    EXPECT_EQ(j[0]["title"], "sh");
    EXPECT_FALSE(j[0].contains("pane_command"));
    EXPECT_FALSE(j[0].contains("plugin_runtime_id"));
    EXPECT_TRUE(j[0]["exit_status"].is_null());
    EXPECT_EQ(text[0].rfind("[\n  {\n    \"id\": 1,", 0), 0u) << "two-space indentation";
}

TEST(ListQueries, TabsAsTableJsonAndCurrentTab) {
    TabInfo tab;
    tab.name = "main";
    tab.tab_id = 4;
    tab.position = 1;
    tab.active = true;
    ListTabsResponse response{{tab}, "inc-1", {{4, "abcd"}}};
    EXPECT_EQ(format_tabs_table(response.tabs, {}), (std::vector<std::string>{"TAB_ID  POSITION  NAME", "4  1  main"}));
    EXPECT_EQ(format_tabs_table(response.tabs, {true, false, false, true})[1], "4  1  main  true  false  false  false  -  false");
    auto j = nlohmann::ordered_json::parse(format_tabs_as_json(response)[0]);
    EXPECT_EQ(j[0]["session_incarnation"], "inc-1");
    EXPECT_EQ(j[0]["tab_instance_id"], "abcd");
    std::vector<std::string> keys;
    for (auto it = j[0].begin(); it != j[0].end(); ++it) keys.push_back(it.key());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(format_current_tab_info_plain(tab), (std::vector<std::string>{"name: main", "id: 4", "position: 1"}));
    auto current = nlohmann::ordered_json::parse(format_current_tab_info_as_json(tab)[0]);
    EXPECT_EQ(current.begin().key(), "position");
    EXPECT_FALSE(current.contains("session_incarnation"));
}
