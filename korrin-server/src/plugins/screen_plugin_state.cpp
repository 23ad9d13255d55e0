#include "plugins/screen_plugin_state.hpp"

#include <spdlog/spdlog.h>

#include "plugins/plugin_instruction.hpp"
#include "screen.hpp"
#include "tab/tab.hpp"
#include "thread_bus.hpp"

namespace korrin {

void apply_plugin_bytes(screen::Screen& screen, const std::vector<PluginRenderAsset>& assets) {
    for (const auto& asset : assets) {
        for (const auto& [_, tab] : screen.tabs()) {
            tab::Pane* pane = tab->get_pane_with_id(PaneId::plugin(asset.plugin_id));
            if (!pane) continue;
            pane->handle_plugin_bytes(asset.client_id, asset.bytes);
            break;
        }
    }
}

namespace {

std::vector<TabInfo> tabs_seen_by(const screen::Screen& screen, ClientId client) {
    std::vector<TabInfo> tabs;
    auto active = screen.active_tab_indices().find(client);
    for (const auto& [index, tab] : screen.tabs()) {
        TabInfo info;
        info.position = tab->position;
        info.name = tab->name;
        info.active = active != screen.active_tab_indices().end() && active->second == index;
        info.is_sync_panes_active = tab->synchronize_is_active;
        info.viewport_rows = tab->viewport().rows;
        info.viewport_columns = tab->viewport().cols;
        info.display_area_rows = tab->display_area().rows;
        info.display_area_columns = tab->display_area().cols;
        info.selectable_tiled_panes_count = tab->get_selectable_tiled_panes_count();
        info.tab_id = index;
        tabs.push_back(std::move(info));
    }
    std::sort(tabs.begin(), tabs.end(), [](const TabInfo& a, const TabInfo& b) { return a.position < b.position; });
    return tabs;
}

void send_update(plugin_instr::Update update, const ThreadSenders& senders) {
    if (update.events.empty()) return;
    if (auto sent = senders.send_to_plugin(PluginInstruction(std::move(update))); !sent) {
        spdlog::debug("plugin state not delivered: {}", sent.error().display());
    }
}

}  // namespace

void PluginTabReporter::report_changes(const screen::Screen& screen, const ThreadSenders& senders) {
    plugin_instr::Update update;
    for (const auto& [client, _] : screen.connected_clients()) {
        auto tabs = tabs_seen_by(screen, client);
        auto& last = last_[client];
        if (tabs == last) continue;
        last = tabs;
        update.events.emplace_back(std::nullopt, client, Event{ev::TabUpdate{std::move(tabs)}});
    }
    for (auto it = last_.begin(); it != last_.end();) {
        if (screen.connected_clients().count(it->first)) ++it;
        else it = last_.erase(it);
    }
    send_update(std::move(update), senders);
}

void report_state_to_plugins(const screen::Screen& screen, const ThreadSenders& senders) {
    plugin_instr::Update update;
    for (const auto& [client, _] : screen.connected_clients()) {
        update.events.emplace_back(std::nullopt, client, Event{ev::TabUpdate{tabs_seen_by(screen, client)}});
        ModeInfo mode;
        for (const auto& [index, tab] : screen.tabs()) {
            auto& modes = tab->mode_info();
            if (auto it = modes.find(client); it != modes.end()) {
                mode = it->second;
                break;
            }
        }
        if (!screen.session_name.empty()) mode.session_name = screen.session_name;
        update.events.emplace_back(std::nullopt, client, Event{ev::ModeUpdate{std::move(mode)}});
    }
    send_update(std::move(update), senders);
}

}  // namespace korrin
