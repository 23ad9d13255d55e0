// Input, pane, focus, size and scroll handlers of the screen thread.
#include <spdlog/spdlog.h>

#include "pty_instruction.hpp"
#include "server_instruction.hpp"
#include "screen_handlers.hpp"
#include "text_util.hpp"

namespace korrin::screen_handlers {

namespace {


void refuse(std::optional<NotificationEnd>& completion, const std::string& why) {
    spdlog::error("{}", why);
    if (!completion) return;
    completion->mark_failure(why);
    completion.reset();
}

// Runs `f(tab, client)` on the client's active tab and renders.
template <class I, class F>
void on_active_tab(Context& c, I& i, F&& f) {
    auto target = c.active(i.client_id);
    if (!target) return refuse(i.completion, "no active tab for client " + std::to_string(i.client_id));
    Status outcome = f(*target->tab, target->client);
    log_failure("Failed to act on the active tab", outcome);
    c.screen.render();
    settle(i.completion, outcome);
}

// Runs `f(pane, client)` on the client's active pane.
template <class I, class F>
void on_active_pane(Context& c, I& i, F&& f) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) -> Status {
        Pane* pane = tab.get_active_pane(client);
        if (!pane) return Err(Error::msg("no active pane for client " + std::to_string(client)));
        f(*pane, client);
        return {};
    });
}

// Runs `f(tab, pane id)` on the tab that holds the pane.
template <class I, class F>
void on_pane(Context& c, I& i, F&& f) {
    Tab* tab = c.screen.tab_with_pane(i.pane_id);
    if (!tab) return refuse(i.completion, "failed to find pane " + i.pane_id.debug());
    Status outcome = f(*tab, i.pane_id);
    log_failure("Failed to act on a pane", outcome);
    c.screen.render();
    settle(i.completion, outcome);
}

// A tab whose last pane went closes; when the last tab went, the session has
// nothing left to show and the server loop ends it.
Status close_pane_and_empty_tab(Context& c, PaneId pane) {
    Tab* tab = c.screen.tab_with_pane(pane);
    if (!tab) return Err(Error::msg("failed to find pane " + pane.debug()));
    const std::size_t tab_id = tab->id;
    if (auto s = c.screen.close_pane(pane); !s) return s;
    Tab* still = c.screen.get_indexed_tab(tab_id);
    if (still == nullptr || !still->has_no_panes()) return {};
    return close_tab(c, tab_id);
}

template <class I>
void focus_move(Context& c, I& i, Direction direction) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) -> Status {
        auto moved = tab.move_focus(client, direction);
        if (!moved) return Err(std::move(moved).error());
        return tab.update_input_modes();
    });
}

template <class I>
void scroll(Context& c, I& i, Status (Tab::*step)(ClientId)) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) { return (tab.*step)(client); });
}

template <class I>
void move_active(Context& c, I& i, void (Tab::*move)(ClientId)) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) -> Status {
        (tab.*move)(client);
        return {};
    });
}


}  // namespace

void log_failure(const char* what, const Status& s) {
    if (!s) spdlog::error("{}: {}", what, s.error().display());
}

void settle(std::optional<NotificationEnd>& completion, const Status& outcome) {
    if (!completion) return;
    if (outcome) {
        completion->mark_success();
    } else {
        completion->mark_failure(outcome.error().display());
    }
    completion.reset();
}

std::string lossy_text(const Bytes& bytes) {
    return utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Status close_tab(Context& c, std::size_t tab_id) {
    if (auto s = c.screen.close_tab_by_id(tab_id); !s) return s;
    if (c.screen.tabs().empty()) return c.senders.send_to_server(server_instr::Render{std::nullopt});
    return {};
}

std::optional<Context::Target> Context::active(ClientId client) {
    if (auto t = screen.get_active_tab(client)) return Target{*t, client};
    for (const auto& [other, index] : screen.active_tab_indices()) {
        if (Tab* t = screen.get_indexed_tab(index)) return Target{t, other};
    }
    spdlog::error("No client ids in screen found");
    return std::nullopt;
}

// ---- input

void handle(Context& c, si::WriteCharacter& i) {
    const std::string bytes(i.bytes.begin(), i.bytes.end());
    on_active_tab(c, i, [&](Tab& tab, ClientId client) -> Status {
        auto r = tab.synchronize_is_active ? tab.write_to_terminals_on_current_tab(i.key_with_modifier, bytes, i.flag, client)
                                           : tab.write_to_active_terminal(i.key_with_modifier, bytes, i.flag, client);
        if (!r) return Err(std::move(r).error());
        return {};
    });
}

void handle(Context& c, si::WriteToPaneId& i) {
    const std::string bytes(i.bytes.begin(), i.bytes.end());
    on_pane(c, i, [&](Tab& tab, PaneId pane) -> Status {
        auto r = tab.write_to_pane_id(std::nullopt, bytes, false, pane, std::nullopt);
        if (!r) return Err(std::move(r).error());
        return {};
    });
}

void handle(Context& c, si::ClearScroll& i) {
    if (auto target = c.active(i.client_id)) {
        log_failure("Failed to clear scroll", target->tab->clear_active_terminal_scroll(target->client));
    }
}

// ---- panes

void handle(Context& c, si::NewPane& i) {
    tab::NewPaneRequest request;
    request.pid = i.pane_id;
    request.initial_pane_title = i.text;
    request.invoked_with = i.run;
    request.start_suppressed = i.flag_1;
    request.placement = i.new_pane_placement;
    std::optional<std::size_t> tab_index;
    std::visit(
        [&](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, ClientTabIndexOrPaneId::ClientId>) {
                request.client_id = t.id;
                if (auto target = c.active(t.id)) {
                    request.client_id = target->client;
                    tab_index = target->tab->id;
                }
            } else if constexpr (std::is_same_v<T, ClientTabIndexOrPaneId::TabIndex>) {
                tab_index = t.index;
            } else {
                if (Tab* tab = c.screen.tab_with_pane(t)) tab_index = tab->id;
            }
        },
        i.client_tab_index_or_pane_id.target);
    if (!request.client_id) request.client_id = c.screen.get_first_client_id();
    Status outcome = c.screen.new_pane(std::move(request), tab_index);
    if (!outcome) {
        spdlog::error("Failed to open a new pane: {}", outcome.error().display());
        (void)c.senders.send_to_pty(pty_instr::ClosePane{i.pane_id, std::nullopt});
    }
    c.screen.render();
    settle(i.completion, outcome);
}

void handle(Context& c, si::ClosePane& i) {
    Status outcome = close_pane_and_empty_tab(c, i.pane_id);
    log_failure("Failed to close pane", outcome);
    // The pty thread ends the pane's program, or settles one that ended.
    (void)c.senders.send_to_pty(pty_instr::ClosePane{i.pane_id, std::nullopt});
    c.screen.render();
    settle(i.completion, outcome);
}

void handle(Context& c, si::CloseFocusedPane& i) {
    auto target = c.active(i.client_id);
    if (!target) return refuse(i.completion, "no active tab for client " + std::to_string(i.client_id));
    auto pane = target->tab->get_active_pane_id(target->client);
    if (!pane) return refuse(i.completion, "no focused pane to close for client " + std::to_string(i.client_id));
    Status outcome = close_pane_and_empty_tab(c, *pane);
    if (outcome) outcome = c.senders.send_to_pty(pty_instr::ClosePane{*pane, std::nullopt});
    c.screen.render();
    settle(i.completion, outcome);
}

void handle(Context& c, si::CloseFocusWithPaneId& i) {
    Status outcome = close_pane_and_empty_tab(c, i.pane_id);
    if (outcome) outcome = c.senders.send_to_pty(pty_instr::ClosePane{i.pane_id, std::nullopt});
    c.screen.render();
    settle(i.completion, outcome);
}

void handle(Context& c, si::TogglePaneFrames& i) {
    for (const auto& [index, tab] : c.screen.tabs()) {
        auto& tiled = tab->tiled_panes();
        tiled.set_pane_frames(!tiled.draw_pane_frames());
        tab->set_force_render();
    }
    c.screen.render();
    settle(i.completion, {});
}

void handle(Context& c, si::UpdatePaneName& i) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) {
        return tab.update_active_pane_name(std::string(i.name.begin(), i.name.end()), client);
    });
}

void handle(Context& c, si::UndoRenamePane& i) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) { return tab.undo_active_rename_pane(client); });
}

void handle(Context& c, si::RenamePane& i) {
    on_pane(c, i, [&](Tab& tab, PaneId pane) { return tab.rename_pane(lossy_text(i.name), pane); });
}

void handle(Context& c, si::RenamePaneWithPaneId& i) {
    on_pane(c, i, [&](Tab& tab, PaneId pane) { return tab.rename_pane(lossy_text(i.name), pane); });
}

void handle(Context& c, si::RenameActivePane& i) {
    on_active_pane(c, i, [&](Pane& pane, ClientId) { pane.set_title(lossy_text(i.name)); });
}

// ---- focus, size and place

void handle(Context& c, si::MoveFocusLeft& i) { focus_move(c, i, Direction::Left); }
void handle(Context& c, si::MoveFocusRight& i) { focus_move(c, i, Direction::Right); }
void handle(Context& c, si::MoveFocusUp& i) { focus_move(c, i, Direction::Up); }
void handle(Context& c, si::MoveFocusDown& i) { focus_move(c, i, Direction::Down); }

void handle(Context& c, si::MoveFocusLeftOrPreviousTab& i) {
    on_active_tab(c, i, [&](Tab&, ClientId client) { return c.screen.move_focus_left_or_previous_tab(client); });
}

void handle(Context& c, si::MoveFocusRightOrNextTab& i) {
    on_active_tab(c, i, [&](Tab&, ClientId client) { return c.screen.move_focus_right_or_next_tab(client); });
}

void handle(Context& c, si::FocusNextPane& i) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) {
        tab.focus_next_pane(client);
        return tab.update_input_modes();
    });
}

void handle(Context& c, si::FocusPreviousPane& i) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) {
        tab.focus_previous_pane(client);
        return tab.update_input_modes();
    });
}

void handle(Context& c, si::SwitchFocus& i) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) {
        tab.focus_next_pane(client);
        return tab.update_input_modes();
    });
}

void handle(Context& c, si::FocusPaneWithId& i) {
    auto target = c.active(i.client_id);
    const ClientId client = target ? target->client : i.client_id;
    Status outcome = c.screen.focus_pane_with_id(i.pane_id, i.flag_1, i.flag_2, client);
    c.screen.render();
    settle(i.completion, outcome);
}

void handle(Context& c, si::Resize& i) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) { return tab.resize(client, i.resize_strategy); });
}

void handle(Context& c, si::ResizeWithPaneId& i) {
    on_pane(c, i, [&](Tab& tab, PaneId pane) { return tab.resize_pane_with_id(i.resize_strategy, pane); });
}

void handle(Context& c, si::ToggleActiveTerminalFullscreen& i) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) -> Status {
        tab.toggle_active_pane_fullscreen(client);
        return {};
    });
}

void handle(Context& c, si::ToggleFullscreenWithPaneId& i) {
    on_pane(c, i, [&](Tab& tab, PaneId pane) -> Status {
        tab.toggle_pane_fullscreen(pane);
        return {};
    });
}

void handle(Context& c, si::MovePane& i) { move_active(c, i, &Tab::move_active_pane); }
void handle(Context& c, si::MovePaneBackwards& i) { move_active(c, i, &Tab::move_active_pane_backwards); }
void handle(Context& c, si::MovePaneLeft& i) { move_active(c, i, &Tab::move_active_pane_left); }
void handle(Context& c, si::MovePaneRight& i) { move_active(c, i, &Tab::move_active_pane_right); }
void handle(Context& c, si::MovePaneUp& i) { move_active(c, i, &Tab::move_active_pane_up); }
void handle(Context& c, si::MovePaneDown& i) { move_active(c, i, &Tab::move_active_pane_down); }

// ---- the floating layer

void handle(Context& c, si::ToggleFloatingPanes& i) {
    auto target = c.active(i.client_id);
    if (!target) return refuse(i.completion, "no active tab for client " + std::to_string(i.client_id));
    // Without floating panes the tab opens one; the new pane's arrival then
    // settles the completion.
    Status outcome = target->tab->toggle_floating_panes(target->client, std::move(i.terminal_action),
                                                        std::move(i.completion));
    log_failure("Failed to toggle floating panes", outcome);
    (void)target->tab->update_input_modes();
    c.screen.render();
    settle(i.completion, outcome);
}

// The named tab, else the client's active tab.
template <class I>
Tab* tab_for_floating(Context& c, I& i) {
    if (i.tab_id) return c.screen.get_indexed_tab(static_cast<std::size_t>(*i.tab_id));
    if (auto target = c.active(i.client_id)) return target->tab;
    return nullptr;
}

template <class I>
void floating_visibility(Context& c, I& i, bool show) {
    Tab* tab = tab_for_floating(c, i);
    if (!tab) return refuse(i.completion, "failed to find a tab for the floating panes");
    if (show) {
        tab->show_floating_panes();
    } else {
        tab->hide_floating_panes();
    }
    c.screen.render();
    settle(i.completion, {});
}

void handle(Context& c, si::ShowFloatingPanes& i) { floating_visibility(c, i, true); }
void handle(Context& c, si::HideFloatingPanes& i) { floating_visibility(c, i, false); }

void handle(Context& c, si::AreFloatingPanesVisible& i) {
    Tab* tab = tab_for_floating(c, i);
    if (!tab) return refuse(i.completion, "failed to find a tab for the floating panes");
    if (i.completion) i.completion->stdout_message = tab->are_floating_panes_visible() ? "true" : "false";
    settle(i.completion, {});
}

void handle(Context& c, si::TogglePaneEmbedOrFloating& i) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) { return tab.toggle_pane_embed_or_floating(client); });
}

void handle(Context& c, si::TogglePaneEmbedOrFloatingWithPaneId& i) {
    on_pane(c, i, [&](Tab& tab, PaneId pane) { return tab.toggle_pane_embed_or_floating_for_pane_id(pane, std::nullopt); });
}

// ---- modes, clearing and search

namespace {
ModeInfo with_mode(const ModeInfo& current, InputMode mode, std::optional<InputMode> base) {
    ModeInfo next = current;
    next.mode = mode;
    if (base) next.base_mode = base;
    return next;
}
}  // namespace

void handle(Context& c, si::ChangeMode& i) {
    Status outcome = c.screen.change_mode(with_mode(c.screen.get_mode_info(i.client_id), i.input_mode_1, i.input_mode_2),
                                          i.client_id);
    log_failure("Failed to change mode", outcome);
    settle(i.completion, outcome);
}

void handle(Context& c, si::ChangeModeForAllClients& i) {
    Status outcome;
    std::vector<ClientId> clients;
    for (const auto& [client, web] : c.screen.connected_clients()) clients.push_back(client);
    for (ClientId client : clients) {
        auto changed = c.screen.change_mode(with_mode(c.screen.get_mode_info(client), i.input_mode_1, i.input_mode_2),
                                            client);
        if (!changed && outcome) outcome = std::move(changed);
    }
    log_failure("Failed to change mode for all clients", outcome);
    settle(i.completion, outcome);
}

void handle(Context& c, si::ClearScreen& i) {
    on_active_pane(c, i, [](Pane& pane, ClientId) { pane.clear_screen(); });
}

void handle(Context& c, si::UpdateSearch& i) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) {
        return tab.update_search_term(std::string_view(reinterpret_cast<const char*>(i.search.data()), i.search.size()),
                                      client);
    });
}

void handle(Context& c, si::SearchDown& i) { on_active_pane(c, i, [](Pane& p, ClientId) { p.search_down(); }); }
void handle(Context& c, si::SearchUp& i) { on_active_pane(c, i, [](Pane& p, ClientId) { p.search_up(); }); }
void handle(Context& c, si::SearchToggleCaseSensitivity& i) {
    on_active_pane(c, i, [](Pane& p, ClientId) { p.toggle_search_case_sensitivity(); });
}
void handle(Context& c, si::SearchToggleWholeWord& i) {
    on_active_pane(c, i, [](Pane& p, ClientId) { p.toggle_search_whole_words(); });
}
void handle(Context& c, si::SearchToggleWrap& i) {
    on_active_pane(c, i, [](Pane& p, ClientId) { p.toggle_search_wrap(); });
}

// ---- scrolling

void handle(Context& c, si::ScrollUp& i) { scroll(c, i, &Tab::scroll_active_terminal_up); }
void handle(Context& c, si::ScrollDown& i) { scroll(c, i, &Tab::scroll_active_terminal_down); }
void handle(Context& c, si::PageScrollUp& i) { scroll(c, i, &Tab::scroll_active_terminal_up_page); }
void handle(Context& c, si::PageScrollDown& i) { scroll(c, i, &Tab::scroll_active_terminal_down_page); }
void handle(Context& c, si::HalfPageScrollUp& i) { scroll(c, i, &Tab::scroll_active_terminal_up_half_page); }
void handle(Context& c, si::HalfPageScrollDown& i) { scroll(c, i, &Tab::scroll_active_terminal_down_half_page); }
void handle(Context& c, si::ScrollToBottom& i) { scroll(c, i, &Tab::scroll_active_terminal_to_bottom); }
void handle(Context& c, si::ScrollToTop& i) { scroll(c, i, &Tab::scroll_active_terminal_to_top); }

}  // namespace korrin::screen_handlers
