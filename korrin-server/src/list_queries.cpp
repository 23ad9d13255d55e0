#include "list_queries.hpp"

#include <spdlog/spdlog.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "pty_instruction.hpp"
#include "screen_instruction.hpp"
#include "text_util.hpp"

namespace korrin {

namespace {

using std::chrono::milliseconds;

// Asks the screen and waits one second; no answer is logged and is none.
template <class Answer, class Instruction>
Result<std::optional<Answer>> ask_screen(const ThreadSenders& senders, Instruction instruction,
                                         Receiver<Answer>& replies, const char* what) {
    if (auto s = senders.send_to_screen(std::move(instruction)); !s) return Err(std::move(s).error());
    auto got = replies.recv_timeout(std::chrono::seconds(1));
    if (got.ok()) return std::optional<Answer>(std::move(got.value()));
    if (got.error() == RecvTimeoutError::Timeout) {
        spdlog::error("{} timed out waiting for Screen response", what);
    } else {
        spdlog::error("{} channel disconnected", what);
    }
    return std::optional<Answer>();
}

template <class Answer, class Request>
Result<std::optional<Answer>> ask_pty(const ThreadSenders& senders, PaneId pane) {
    auto [tx, rx] = bounded<Answer>(1);
    if (auto s = senders.send_to_pty(Request{pane, std::move(tx)}); !s) return Err(std::move(s).error());
    auto got = rx.recv_timeout(milliseconds(100));
    if (!got.ok()) return std::optional<Answer>();
    return std::optional<Answer>(std::move(got.value()));
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += (out.empty() ? "" : "\n") + l;
    return out;
}

std::string join_cells(const std::vector<std::string>& cells) {
    std::string out;
    for (const auto& c : cells) out += (out.empty() ? "" : "  ") + c;
    return out;
}

const char* flag(bool b) { return b ? "true" : "false"; }

template <class J, class T>
J optional_json(const std::optional<T>& v) {
    return v ? J(*v) : J(nullptr);
}

nlohmann::ordered_json tab_object(const TabInfo& t) {
    nlohmann::ordered_json j;
    j["position"] = t.position;
    j["name"] = t.name;
    j["active"] = t.active;
    j["panes_to_hide"] = t.panes_to_hide;
    j["is_fullscreen_active"] = t.is_fullscreen_active;
    j["is_sync_panes_active"] = t.is_sync_panes_active;
    j["are_floating_panes_visible"] = t.are_floating_panes_visible;
    j["other_focused_clients"] = t.other_focused_clients;
    j["active_swap_layout_name"] = optional_json<nlohmann::ordered_json>(t.active_swap_layout_name);
    j["is_swap_layout_dirty"] = t.is_swap_layout_dirty;
    j["viewport_rows"] = t.viewport_rows;
    j["viewport_columns"] = t.viewport_columns;
    j["display_area_rows"] = t.display_area_rows;
    j["display_area_columns"] = t.display_area_columns;
    j["selectable_tiled_panes_count"] = t.selectable_tiled_panes_count;
    j["selectable_floating_panes_count"] = t.selectable_floating_panes_count;
    j["tab_id"] = t.tab_id;
    j["has_bell_notification"] = t.has_bell_notification;
    j["is_flashing_bell"] = t.is_flashing_bell;
    return j;
}

nlohmann::ordered_json panel_scope_json(const std::optional<PanelScope>& scope) {
    if (!scope) return nullptr;
    if (std::holds_alternative<PanelScope::Global>(scope->value)) return "Global";
    if (std::holds_alternative<PanelScope::Unbound>(scope->value)) return "Unbound";
    nlohmann::ordered_json j;
    j["Project"] = std::get<PanelScope::Project>(scope->value).name;
    return j;
}

std::string pretty(const auto& json, const char* fallback) {
    try {
        return json.dump(2);
    } catch (const std::exception&) {
        return fallback;
    }
}

}  // namespace

Result<std::optional<std::vector<PaneListEntry>>> request_panes_from_screen(const ThreadSenders& senders,
                                                                            bool show_all) {
    auto [tx, rx] = bounded<std::shared_ptr<std::vector<PaneListEntry>>>(1);
    auto got = ask_screen(senders, screen_instr::ListPanes{show_all, std::move(tx)}, rx, "ListPanes");
    if (!got) return Err(std::move(got).error());
    if (!*got || !**got) return std::optional<std::vector<PaneListEntry>>();
    return std::optional<std::vector<PaneListEntry>>(std::move(***got));
}

Status enrich_panes_with_pty_data(std::vector<PaneListEntry>& entries, const ThreadSenders& senders) {
    for (auto& e : entries) {
        if (e.pane.is_plugin) continue;
        const PaneId pane = PaneId::terminal(e.pane.id);
        auto command = ask_pty<GetPaneRunningCommandResponse, pty_instr::GetPaneRunningCommand>(senders, pane);
        if (!command) return Err(std::move(command).error());
        if (*command && (*command)->ok()) {
            std::string joined;
            for (const auto& a : (*command)->value()) joined += (joined.empty() ? "" : " ") + a;
            e.pane_command = joined;
        }
        auto cwd = ask_pty<GetPaneCwdResponse, pty_instr::GetPaneCwd>(senders, pane);
        if (!cwd) return Err(std::move(cwd).error());
        if (*cwd && (*cwd)->ok()) {
            const auto& b = (*cwd)->value();
            e.pane_cwd = utf8_lossy(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
        }
    }
    return {};
}

std::vector<std::string> format_panes_table(const std::vector<PaneListEntry>& entries, PaneColumns c) {
    std::vector<std::string> header;
    if (c.tab) header.insert(header.end(), {"TAB_ID", "TAB_POS", "TAB_NAME"});
    header.insert(header.end(), {"PANE_ID", "TYPE", "TITLE"});
    if (c.command) header.insert(header.end(), {"COMMAND", "CWD"});
    if (c.state) header.insert(header.end(), {"FOCUSED", "FLOATING", "EXITED", "PINNED"});
    if (c.geometry) header.insert(header.end(), {"X", "Y", "ROWS", "COLS"});
    std::vector<std::string> lines{join_cells(header)};
    for (const auto& e : entries) {
        const auto& p = e.pane;
        std::vector<std::string> cells;
        if (c.tab) cells.insert(cells.end(), {std::to_string(e.tab_id), std::to_string(e.tab_position), e.tab_name});
        cells.push_back((p.is_plugin ? "plugin_" : "terminal_") + std::to_string(p.id));
        cells.push_back(p.is_plugin ? "plugin" : "terminal");
        cells.push_back(p.title);
        if (c.command) {
            cells.push_back(e.pane_command ? *e.pane_command
                            : p.terminal_command ? *p.terminal_command
                            : p.plugin_url       ? *p.plugin_url
                                                 : "-");
            cells.push_back(e.pane_cwd.value_or("-"));
        }
        if (c.state) cells.insert(cells.end(), {flag(p.is_focused), flag(p.is_floating), flag(p.exited), flag(p.is_pinned)});
        if (c.geometry) {
            cells.insert(cells.end(), {std::to_string(p.pane_x), std::to_string(p.pane_y), std::to_string(p.pane_rows),
                                       std::to_string(p.pane_columns)});
        }
        lines.push_back(join_cells(cells));
    }
    return lines;
}

std::vector<std::string> format_panes_as_json(const std::vector<PaneListEntry>& entries) {
    using J = nlohmann::ordered_json;
    J all = J::array();
    for (const auto& e : entries) {
        const auto& p = e.pane;
        J j;
        j["id"] = p.id;
        j["is_plugin"] = p.is_plugin;
        j["is_focused"] = p.is_focused;
        j["is_fullscreen"] = p.is_fullscreen;
        j["is_floating"] = p.is_floating;
        j["is_suppressed"] = p.is_suppressed;
        j["title"] = p.title;
        j["exited"] = p.exited;
        j["exit_status"] = optional_json<J>(p.exit_status);
        j["is_held"] = p.is_held;
        j["pane_x"] = p.pane_x;
        j["pane_content_x"] = p.pane_content_x;
        j["pane_y"] = p.pane_y;
        j["pane_content_y"] = p.pane_content_y;
        j["pane_rows"] = p.pane_rows;
        j["pane_content_rows"] = p.pane_content_rows;
        j["pane_columns"] = p.pane_columns;
        j["pane_content_columns"] = p.pane_content_columns;
        if (p.cursor_coordinates_in_pane) {
            j["cursor_coordinates_in_pane"] = {p.cursor_coordinates_in_pane->first, p.cursor_coordinates_in_pane->second};
        } else {
            j["cursor_coordinates_in_pane"] = nullptr;
        }
        j["terminal_command"] = optional_json<J>(p.terminal_command);
        j["plugin_url"] = optional_json<J>(p.plugin_url);
        j["is_selectable"] = p.is_selectable;
        J groups = J::object();
        for (const auto& [client, index] : p.index_in_pane_group) groups[std::to_string(client)] = index;
        j["index_in_pane_group"] = groups;
        j["default_fg"] = optional_json<J>(p.default_fg);
        j["default_bg"] = optional_json<J>(p.default_bg);
        j["panel_scope"] = panel_scope_json(p.panel_scope);
        j["is_pinned"] = p.is_pinned;
        j["has_output_activity"] = p.has_output_activity;
        if (e.plugin_runtime_id) j["plugin_runtime_id"] = *e.plugin_runtime_id;
        j["tab_id"] = e.tab_id;
        j["tab_position"] = e.tab_position;
        j["tab_name"] = e.tab_name;
        if (e.pane_command) j["pane_command"] = *e.pane_command;
        if (e.pane_cwd) j["pane_cwd"] = *e.pane_cwd;
        all.push_back(std::move(j));
    }
    return {pretty(all, "[]")};
}

std::vector<std::string> format_tabs_table(const std::vector<TabInfo>& tabs, TabColumns c) {
    std::vector<std::string> header{"TAB_ID", "POSITION", "NAME"};
    if (c.state) header.insert(header.end(), {"ACTIVE", "FULLSCREEN", "SYNC_PANES", "FLOATING_VIS"});
    if (c.dimensions) header.insert(header.end(), {"VP_ROWS", "VP_COLS", "DA_ROWS", "DA_COLS"});
    if (c.panes) header.insert(header.end(), {"TILED_PANES", "FLOAT_PANES", "HIDDEN_PANES"});
    if (c.layout) header.insert(header.end(), {"SWAP_LAYOUT", "LAYOUT_DIRTY"});
    std::vector<std::string> lines{join_cells(header)};
    for (const auto& t : tabs) {
        std::vector<std::string> cells{std::to_string(t.tab_id), std::to_string(t.position), t.name};
        if (c.state) {
            cells.insert(cells.end(), {flag(t.active), flag(t.is_fullscreen_active), flag(t.is_sync_panes_active),
                                       flag(t.are_floating_panes_visible)});
        }
        if (c.dimensions) {
            cells.insert(cells.end(), {std::to_string(t.viewport_rows), std::to_string(t.viewport_columns),
                                       std::to_string(t.display_area_rows), std::to_string(t.display_area_columns)});
        }
        if (c.panes) {
            cells.insert(cells.end(), {std::to_string(t.selectable_tiled_panes_count),
                                       std::to_string(t.selectable_floating_panes_count),
                                       std::to_string(t.panes_to_hide)});
        }
        if (c.layout) cells.insert(cells.end(), {t.active_swap_layout_name.value_or("-"), flag(t.is_swap_layout_dirty)});
        lines.push_back(join_cells(cells));
    }
    return lines;
}

std::vector<std::string> format_tabs_as_json(const ListTabsResponse& response) {
    nlohmann::json all = nlohmann::json::array();
    for (const auto& t : response.tabs) {
        // nlohmann::json keeps keys in byte order of their names.
        nlohmann::json j = nlohmann::json::parse(tab_object(t).dump());
        j["session_incarnation"] = response.session_incarnation;
        if (auto it = response.tab_instance_ids.find(t.tab_id); it != response.tab_instance_ids.end()) {
            j["tab_instance_id"] = it->second;
        }
        all.push_back(std::move(j));
    }
    return {pretty(all, "[]")};
}

std::vector<std::string> format_current_tab_info_plain(const TabInfo& tab) {
    return {"name: " + tab.name, "id: " + std::to_string(tab.tab_id), "position: " + std::to_string(tab.position)};
}

std::vector<std::string> format_current_tab_info_as_json(const TabInfo& tab) {
    return {pretty(tab_object(tab), "{}")};
}

Result<ListAnswer> list_panes(const ThreadSenders& senders, const act::ListPanes& f) {
    auto entries = request_panes_from_screen(senders, f.show_all);
    if (!entries) return Err(std::move(entries).error());
    if (!*entries) return ListAnswer{{}, "Timeout listing panes"};
    auto& list = **entries;
    if (f.show_command || f.show_all || f.output_json) {
        if (auto s = enrich_panes_with_pty_data(list, senders); !s) return Err(std::move(s).error());
    }
    if (f.output_json) return ListAnswer{join_lines(format_panes_as_json(list)), std::nullopt};
    const PaneColumns columns{f.show_tab || f.show_all, f.show_command || f.show_all, f.show_state || f.show_all,
                              f.show_geometry || f.show_all};
    return ListAnswer{join_lines(format_panes_table(list, columns)), std::nullopt};
}

Result<ListAnswer> list_tabs(const ThreadSenders& senders, const act::ListTabs& f, ClientId client) {
    auto [tx, rx] = bounded<std::shared_ptr<ListTabsResponse>>(1);
    auto got = ask_screen(senders, screen_instr::ListTabs{client, std::move(tx)}, rx, "ListTabs");
    if (!got) return Err(std::move(got).error());
    if (!*got || !**got) return ListAnswer{{}, "Timeout listing tabs"};
    const auto& response = ***got;
    if (f.output_json) return ListAnswer{join_lines(format_tabs_as_json(response)), std::nullopt};
    const TabColumns columns{f.show_state || f.show_all, f.show_dimensions || f.show_all, f.show_panes || f.show_all,
                             f.show_layout || f.show_all};
    return ListAnswer{join_lines(format_tabs_table(response.tabs, columns)), std::nullopt};
}

Result<ListAnswer> current_tab_info(const ThreadSenders& senders, const act::CurrentTabInfo& f, ClientId client) {
    auto [tx, rx] = bounded<std::optional<TabInfo>>(1);
    auto got = ask_screen(senders, screen_instr::GetCurrentTabInfo{client, std::move(tx)}, rx, "GetCurrentTabInfo");
    if (!got) return Err(std::move(got).error());
    if (!*got || !**got) return ListAnswer{{}, "No active tab found for current client"};
    const TabInfo& tab = ***got;
    return ListAnswer{join_lines(f.output_json ? format_current_tab_info_as_json(tab) : format_current_tab_info_plain(tab)),
                      std::nullopt};
}

}  // namespace korrin
