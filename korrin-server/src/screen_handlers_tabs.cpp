// Tab and query handlers of the screen thread.
#include <spdlog/spdlog.h>

#include "list_queries.hpp"
#include "screen_handlers.hpp"
#include "server_instruction.hpp"
#include "session_serialization.hpp"
#include "text_util.hpp"

namespace korrin::screen_handlers {

namespace {


void fail(std::optional<NotificationEnd>& completion, const std::string& why) {
    spdlog::error("{}", why);
    settle(completion, Err(Error::msg(why)));
}

// The given client when it looks at a tab, else the lowest one that does.
std::optional<ClientId> client_with_tab(Context& c, std::optional<ClientId> client) {
    const auto& active = c.screen.active_tab_indices();
    if (client && active.count(*client)) return client;
    if (active.empty()) return std::nullopt;
    return active.begin()->first;
}

Tab* tab_at_position(Context& c, std::size_t position) {
    for (const auto& [index, tab] : c.screen.tabs()) {
        if (tab->position == position) return tab.get();
    }
    return nullptr;
}

template <class I>
void switch_and_render(Context& c, I& i, Status (screen::Screen::*step)(ClientId)) {
    Status outcome = (c.screen.*step)(i.client_id);
    log_failure("Failed to switch tabs", outcome);
    c.screen.render();
    settle(i.completion, outcome);
}

TabInfo tab_info(Context& c, const Tab& tab, std::optional<ClientId> client) {
    TabInfo info;
    info.position = tab.position;
    info.name = tab.name;
    info.tab_id = tab.id;
    const auto& active = c.screen.active_tab_indices();
    if (client) {
        auto it = active.find(*client);
        info.active = it != active.end() && it->second == tab.id;
    }
    for (const auto& [other, index] : active) {
        if (index == tab.id && (!client || other != *client)) info.other_focused_clients.push_back(other);
    }
    info.is_fullscreen_active = tab.tiled_panes().fullscreen_is_active().has_value();
    info.is_sync_panes_active = tab.synchronize_is_active;
    info.panes_to_hide = tab.tiled_panes().panes_to_hide().size();
    info.viewport_rows = tab.viewport().rows;
    info.viewport_columns = tab.viewport().cols;
    info.display_area_rows = tab.display_area().rows;
    info.display_area_columns = tab.display_area().cols;
    info.selectable_tiled_panes_count = tab.get_selectable_tiled_panes_count();
    info.selectable_floating_panes_count = tab.get_selectable_floating_panes_count();
    info.are_floating_panes_visible = tab.are_floating_panes_visible();
    info.has_bell_notification = tab.has_bell_notification;
    return info;
}

PaneInfo pane_info(const Tab& tab, const Pane& pane, const std::set<PaneId>& focused) {
    PaneInfo p;
    const PaneId id = pane.pid();
    p.id = id.id;
    p.is_plugin = id.is_plugin();
    p.is_focused = focused.count(id) > 0;
    p.is_fullscreen = tab.tiled_panes().fullscreen_is_active() == id;
    p.is_floating = tab.floating_panes().get_pane(id) != nullptr;
    p.title = pane.current_title();
    p.exited = pane.exited();
    p.is_held = pane.is_held();
    p.pane_x = pane.x();
    p.pane_content_x = pane.get_content_x();
    p.pane_y = pane.y();
    p.pane_content_y = pane.get_content_y();
    p.pane_rows = pane.rows();
    p.pane_content_rows = pane.get_content_rows();
    p.pane_columns = pane.cols();
    p.pane_content_columns = pane.get_content_columns();
    if (const auto& run = pane.invoked_with()) {
        if (const auto* command = run->command()) p.terminal_command = command->display();
        if (const auto* plugin = run->plugin()) p.plugin_url = plugin->location_string();
    }
    p.is_selectable = pane.selectable();
    auto [fg, bg] = pane.get_pane_default_colors();
    p.default_fg = fg;
    p.default_bg = bg;
    return p;
}

}  // namespace

// ---- tabs

void handle(Context& c, si::GoToTab& i) {
    if (!i.client_id) return settle(i.completion, {});
    auto client = client_with_tab(c, i.client_id);
    if (!client) return fail(i.completion, "No connected clients to select a tab for");
    const std::size_t position = i.tab_position == 0 ? 0 : i.tab_position - 1;
    Status outcome = tab_at_position(c, position) ? c.screen.switch_active_tab(position, std::nullopt, true, *client)
                                                  : Err(Error::msg("Failed to find tab at position: " +
                                                                   std::to_string(position)));
    log_failure("Failed to go to tab", outcome);
    c.screen.render();
    settle(i.completion, outcome);
}

void handle(Context& c, si::GoToTabWithId& i) {
    auto client = client_with_tab(c, i.client_id);
    Tab* tab = c.screen.get_indexed_tab(i.tab_id);
    if (!client || !tab) return fail(i.completion, "Tab with ID " + std::to_string(i.tab_id) + " not found");
    Status outcome = c.screen.switch_active_tab(tab->position, std::nullopt, true, *client);
    log_failure("Failed to go to tab", outcome);
    c.screen.render();
    settle(i.completion, outcome);
}

void handle(Context& c, si::GoToTabName& i) {
    auto client = client_with_tab(c, i.client_id);
    if (!i.client_id || !client) return fail(i.completion, "No connected clients to select a tab for");
    for (const auto& [index, tab] : c.screen.tabs()) {
        if (tab->name != i.tab_name) continue;
        Status outcome = c.screen.switch_active_tab(tab->position, std::nullopt, true, *client);
        if (!outcome) {
            return fail(i.completion,
                        "Failed to select tab named " + debug_quote(i.tab_name) + ": " + outcome.error().display());
        }
        c.screen.render();
        if (i.completion) i.completion->affected_tab_id = index;
        return settle(i.completion, {});
    }
    if (!i.create) return fail(i.completion, "Tab named " + debug_quote(i.tab_name) + " not found");
    fail(i.completion, "creating a tab by name is not supported by this session server yet");
}

void handle(Context& c, si::SwitchTabNext& i) { switch_and_render(c, i, &screen::Screen::switch_tab_next); }
void handle(Context& c, si::SwitchTabPrev& i) { switch_and_render(c, i, &screen::Screen::switch_tab_prev); }

void handle(Context& c, si::CloseTab& i) {
    auto client = client_with_tab(c, i.client_id);
    Status outcome;
    if (client) {
        const std::size_t index = c.screen.active_tab_indices().at(*client);
        outcome = close_tab(c, index);
        if (!outcome) outcome = Err(std::move(outcome).error().context("failed to close tab for client " +
                                                                       std::to_string(*client)));
    }
    if (!outcome) return fail(i.completion, "failed to close active tab: " + outcome.error().display());
    c.screen.render();
    settle(i.completion, {});
}

void handle(Context& c, si::CloseTabWithId& i) {
    if (!c.screen.get_indexed_tab(i.tab_id)) {
        return fail(i.completion, "Failed to find tab with ID: " + std::to_string(i.tab_id));
    }
    if (auto s = close_tab(c, i.tab_id); !s) {
        return fail(i.completion, "Failed to close tab with ID " + std::to_string(i.tab_id) + ": " + s.error().display());
    }
    c.screen.render();
    settle(i.completion, {});
}

void handle(Context& c, si::UpdateTabName& i) {
    Status outcome = c.screen.update_active_tab_name(std::string_view(reinterpret_cast<const char*>(i.name.data()),
                                                                      i.name.size()),
                                                     i.client_id);
    log_failure("Failed to update the tab name", outcome);
    c.screen.render();
    settle(i.completion, outcome);
}

void handle(Context& c, si::RenameTab& i) {
    const std::size_t position = i.tab_position == 0 ? 0 : i.tab_position - 1;
    Tab* tab = tab_at_position(c, position);
    if (!tab) return fail(i.completion, "Failed to find tab at position: " + std::to_string(position));
    tab->name = lossy_text(i.name);
    c.screen.render();
    settle(i.completion, {});
}

void handle(Context& c, si::RenameTabWithId& i) {
    Tab* tab = c.screen.get_indexed_tab(i.tab_id);
    if (!tab) return fail(i.completion, "Failed to find tab with ID: " + std::to_string(i.tab_id));
    tab->name = lossy_text(i.name);
    c.screen.render();
    settle(i.completion, {});
}

void handle(Context& c, si::QueryTabNames& i) {
    std::vector<std::string> names;
    for (const auto& [index, tab] : c.screen.tabs()) names.push_back(tab->name);
    if (auto s = c.senders.send_to_server(server_instr::Log{std::move(names), i.client_id, std::move(i.completion)});
        !s) {
        spdlog::error("Failed to answer the tab names: {}", s.error().display());
    }
}

void handle(Context& c, si::ToggleTab& i) {
    Status outcome = c.screen.toggle_tab(i.client_id);
    log_failure("failed to toggle tabs", outcome);
    c.screen.render();
    settle(i.completion, outcome);
}

template <class I>
void move_tab(Context& c, I& i, bool left) {
    const std::size_t n = c.screen.tabs().size();
    auto target = c.active(i.client_id);
    if (n >= 2 && target) {
        const std::size_t p = target->tab->position;
        const std::size_t to = left ? (p == 0 ? n - 1 : p - 1) : (p + 1) % n;
        c.screen.switch_tabs(p, to);
    } else if (n < 2) {
        spdlog::debug("cannot move tab to {}: only one tab exists", left ? "left" : "right");
    }
    c.screen.render();
    settle(i.completion, {});
}

void handle(Context& c, si::MoveTabLeft& i) { move_tab(c, i, true); }
void handle(Context& c, si::MoveTabRight& i) { move_tab(c, i, false); }

void handle(Context& c, si::CloseTabWithIdIfName& i) {
    auto tab = c.screen.tab_by_expected_identity(static_cast<std::size_t>(i.tab_id), i.expected_tab_name,
                                                 i.expected_session_incarnation, i.expected_tab_instance_id);
    Status outcome = tab ? close_tab(c, static_cast<std::size_t>(i.tab_id)) : Err(std::move(tab).error());
    if (!outcome) {
        spdlog::error("Failed to close tab with ID {} and expected name {}: {}", i.tab_id,
                      debug_quote(i.expected_tab_name), outcome.error().display());
        return settle(i.completion, outcome);
    }
    c.screen.render();
    settle(i.completion, {});
}

void handle(Context& c, si::ToggleActiveSyncTab& i) {
    auto target = c.active(i.client_id);
    if (!target) return fail(i.completion, "no active tab for client " + std::to_string(i.client_id));
    target->tab->synchronize_is_active = !target->tab->synchronize_is_active;
    c.screen.render();
    settle(i.completion, {});
}

// ---- queries

// The session's live tabs and panes as a layout document. Working folders
// and running commands are what the panes were started with.
Result<std::string> dump_layout_text(Context& c, std::optional<std::filesystem::path> default_shell) {
    GlobalLayoutManifest manifest;
    manifest.default_shell = std::move(default_shell);
    const auto first_client = c.screen.get_first_client_id();
    std::vector<const Tab*> ordered;
    for (const auto& [index, tab] : c.screen.tabs()) ordered.push_back(tab.get());
    std::stable_sort(ordered.begin(), ordered.end(), [](const Tab* a, const Tab* b) { return a->position < b->position; });
    for (const Tab* tab : ordered) {
        TabLayoutManifest m;
        m.tab_instance_id = tab->instance_id;
        m.is_focused = first_client && c.screen.active_tab_indices().at(*first_client) == tab->id;
        m.hide_floating_panes = !tab->are_floating_panes_visible();
        const auto active = first_client ? tab->get_active_pane_id(*first_client) : std::nullopt;
        auto layer = [&](const std::vector<PaneId>& ids, std::vector<PaneLayoutManifest>& out) {
            for (PaneId id : ids) {
                const Pane* pane = const_cast<Tab*>(tab)->get_pane_with_id(id);
                if (pane == nullptr) continue;
                PaneLayoutManifest p;
                p.geom = pane->position_and_size();
                p.run = pane->invoked_with();
                p.is_borderless = pane->borderless();
                p.is_focused = active == id;
                out.push_back(std::move(p));
            }
        };
        layer(tab->get_tiled_pane_ids(), m.tiled_panes);
        std::vector<PaneId> floating;
        for (PaneId id : tab->get_all_pane_ids()) {
            if (tab->floating_panes().get_pane(id) != nullptr) floating.push_back(id);
        }
        layer(floating, m.floating_panes);
        manifest.tabs.emplace_back(tab->name, std::move(m));
    }
    auto serialized = serialize_session_layout(std::move(manifest));
    if (!serialized) return Err(Error::msg(serialized.error()));
    return std::move(serialized->layout_kdl);
}

void handle(Context& c, si::DumpLayout& i) {
    auto text = dump_layout_text(c, i.path);
    if (!text) return fail(i.completion, "failed to dump the layout: " + text.error().display());
    if (auto s = c.senders.send_to_server(server_instr::Log{{std::move(*text)}, i.client_id, std::move(i.completion)});
        !s) {
        spdlog::error("Failed to send the layout: {}", s.error().display());
    }
}

void handle(Context& c, si::ListPanes& i) {
    auto entries = std::make_shared<std::vector<PaneListEntry>>();
    for (const auto& [index, tab] : c.screen.tabs()) {
        std::set<PaneId> focused;
        for (ClientId client : tab->connected_clients()) {
            if (auto id = tab->get_active_pane_id(client)) focused.insert(*id);
        }
        for (PaneId id : tab->get_all_pane_ids()) {
            Pane* pane = tab->get_pane_with_id(id);
            if (!pane || (!i.show_all && !pane->selectable())) continue;
            PaneListEntry e;
            e.pane = pane_info(*tab, *pane, focused);
            e.tab_id = tab->id;
            e.tab_position = tab->position;
            e.tab_name = tab->name;
            e.plugin_runtime_id = pane->plugin_runtime_id();
            entries->push_back(std::move(e));
        }
    }
    // Terminals first, each kind by number, tabs in order.
    std::stable_sort(entries->begin(), entries->end(), [](const PaneListEntry& a, const PaneListEntry& b) {
        if (a.pane.is_plugin != b.pane.is_plugin) return !a.pane.is_plugin;
        return a.tab_position < b.tab_position;
    });
    (void)i.response_channel.send(std::move(entries));
}

void handle(Context& c, si::ListTabs& i) {
    auto response = std::make_shared<ListTabsResponse>();
    for (const auto& [index, tab] : c.screen.tabs()) {
        response->tabs.push_back(tab_info(c, *tab, i.client_id));
        response->tab_instance_ids[tab->id] = tab->instance_id;
    }
    std::stable_sort(response->tabs.begin(), response->tabs.end(),
                     [](const TabInfo& a, const TabInfo& b) { return a.position < b.position; });
    (void)i.response_channel.send(std::move(response));
}

void handle(Context& c, si::GetCurrentTabInfo& i) {
    std::optional<TabInfo> info;
    if (auto target = c.active(i.client_id)) info = tab_info(c, *target->tab, target->client);
    (void)i.response_channel.send(std::move(info));
}

}  // namespace korrin::screen_handlers
