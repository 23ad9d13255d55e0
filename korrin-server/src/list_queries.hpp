// The command line's list queries: snapshots asked of the screen thread,
// completed with what only the pty thread knows, printed as tables, plain
// lines or JSON.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/pane_info.hpp"
#include "data/session_info.hpp"
#include "input/action.hpp"
#include "result.hpp"
#include "thread_bus.hpp"

namespace korrin {

// A pane as listed, with the tab it belongs to.
struct PaneListEntry {
    PaneInfo pane;
    std::uint64_t tab_id = 0;
    std::uint64_t tab_position = 0;
    std::string tab_name;
    std::optional<std::uint32_t> plugin_runtime_id;
    std::optional<std::string> pane_command;
    std::optional<std::string> pane_cwd;
};

struct ListTabsResponse {
    std::vector<TabInfo> tabs;
    std::string session_incarnation;
    std::map<std::uint64_t, std::string> tab_instance_ids;
};

// The printed answer, or the failure the caller is told.
struct ListAnswer {
    std::string text;
    std::optional<std::string> failure;
};

// Each asks the screen (one second) and formats; a failed send is the error.
Result<ListAnswer> list_panes(const ThreadSenders& senders, const act::ListPanes& flags);
Result<ListAnswer> list_tabs(const ThreadSenders& senders, const act::ListTabs& flags, ClientId client);
Result<ListAnswer> current_tab_info(const ThreadSenders& senders, const act::CurrentTabInfo& flags, ClientId client);

Result<std::optional<std::vector<PaneListEntry>>> request_panes_from_screen(const ThreadSenders& senders,
                                                                            bool show_all);
Status enrich_panes_with_pty_data(std::vector<PaneListEntry>& entries, const ThreadSenders& senders);

struct PaneColumns {
    bool tab = false, command = false, state = false, geometry = false;
};
std::vector<std::string> format_panes_table(const std::vector<PaneListEntry>& entries, PaneColumns columns);
std::vector<std::string> format_panes_as_json(const std::vector<PaneListEntry>& entries);

struct TabColumns {
    bool state = false, dimensions = false, panes = false, layout = false;
};
std::vector<std::string> format_tabs_table(const std::vector<TabInfo>& tabs, TabColumns columns);
std::vector<std::string> format_tabs_as_json(const ListTabsResponse& response);
std::vector<std::string> format_current_tab_info_plain(const TabInfo& tab);
std::vector<std::string> format_current_tab_info_as_json(const TabInfo& tab);

}  // namespace korrin
