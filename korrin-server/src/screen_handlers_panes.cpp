// Input, pane, focus, size and scroll handlers of the screen thread.
#include <spdlog/spdlog.h>

#include "pty_instruction.hpp"
#include "screen_handlers.hpp"
#include "text_util.hpp"

namespace korrin::screen_handlers {

namespace {

using screen::Tab;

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

Status close_pane_and_empty_tab(Context& c, PaneId pane) {
    Tab* tab = c.screen.tab_with_pane(pane);
    if (!tab) return Err(Error::msg("failed to find pane " + pane.debug()));
    const std::size_t tab_id = tab->id;
    if (auto s = c.screen.close_pane(pane); !s) return s;
    if (Tab* still = c.screen.get_indexed_tab(tab_id); still && still->has_no_panes() && c.screen.tabs().size() > 1) {
        return c.screen.close_tab_by_id(tab_id);
    }
    return {};
}

template <class I>
void focus_move(Context& c, I& i, bool (panes::TiledPanes::*move)(ClientId)) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) -> Status {
        (tab.tiled_panes().*move)(client);
        return tab.update_input_modes();
    });
}

template <class I>
void scroll(Context& c, I& i, bool up, std::size_t (*amount)(const Pane&)) {
    on_active_pane(c, i, [&](Pane& pane, ClientId client) {
        const std::size_t n = amount(pane);
        if (up) {
            pane.scroll_up(n, client);
        } else {
            pane.scroll_down(n, client);
        }
    });
}

std::size_t one_line(const Pane&) { return 1; }
std::size_t one_page(const Pane& p) { return std::max<std::size_t>(1, p.get_content_rows()); }
std::size_t half_page(const Pane& p) { return std::max<std::size_t>(1, p.get_content_rows() / 2); }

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
    // A close the caller asks for also ends the pane's program; one the pty
    // thread reports has already ended it.
    const bool asked = i.completion.has_value();
    Status outcome = close_pane_and_empty_tab(c, i.pane_id);
    if (asked && outcome) {
        outcome = c.senders.send_to_pty(pty_instr::ClosePane{i.pane_id, std::nullopt});
    }
    if (!asked) log_failure("Failed to close pane", outcome);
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
    on_active_tab(c, i, [&](Tab& tab, ClientId client) -> Status {
        auto pane = tab.get_active_pane_id(client);
        if (!pane) return Err(Error::msg("no active pane for client " + std::to_string(client)));
        return tab.rename_pane(std::string(i.name.begin(), i.name.end()), *pane);
    });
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

void handle(Context& c, si::MoveFocusLeft& i) { focus_move(c, i, &panes::TiledPanes::move_focus_left); }
void handle(Context& c, si::MoveFocusRight& i) { focus_move(c, i, &panes::TiledPanes::move_focus_right); }
void handle(Context& c, si::MoveFocusUp& i) { focus_move(c, i, &panes::TiledPanes::move_focus_up); }
void handle(Context& c, si::MoveFocusDown& i) { focus_move(c, i, &panes::TiledPanes::move_focus_down); }

void handle(Context& c, si::MoveFocusLeftOrPreviousTab& i) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) -> Status {
        if (tab.tiled_panes().move_focus_left(client)) return tab.update_input_modes();
        return c.screen.switch_tab_prev(client);
    });
}

void handle(Context& c, si::MoveFocusRightOrNextTab& i) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) -> Status {
        if (tab.tiled_panes().move_focus_right(client)) return tab.update_input_modes();
        return c.screen.switch_tab_next(client);
    });
}

void handle(Context& c, si::FocusNextPane& i) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) {
        tab.tiled_panes().focus_next_pane(client);
        return tab.update_input_modes();
    });
}

void handle(Context& c, si::FocusPreviousPane& i) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) {
        tab.tiled_panes().focus_previous_pane(client);
        return tab.update_input_modes();
    });
}

void handle(Context& c, si::SwitchFocus& i) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) {
        tab.tiled_panes().focus_next_pane(client);
        return tab.update_input_modes();
    });
}

void handle(Context& c, si::FocusPaneWithId& i) {
    Tab* tab = c.screen.tab_with_pane(i.pane_id);
    if (!tab) return refuse(i.completion, "failed to find pane " + i.pane_id.debug());
    auto target = c.active(i.client_id);
    const ClientId client = target ? target->client : i.client_id;
    Status outcome = c.screen.switch_active_tab(tab->position, client);
    if (outcome) {
        tab->tiled_panes().focus_pane(i.pane_id, client);
        outcome = tab->update_input_modes();
    }
    c.screen.render();
    settle(i.completion, outcome);
}

void handle(Context& c, si::Resize& i) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) -> Status {
        auto pane = tab.get_active_pane_id(client);
        if (!pane) return Err(Error::msg("no active pane to resize for client " + std::to_string(client)));
        auto r = tab.tiled_panes().stacked_resize_pane_with_id(*pane, i.resize_strategy, std::nullopt);
        if (!r) return Err(std::move(r).error());
        tab.set_force_render();
        return {};
    });
}

void handle(Context& c, si::ResizeWithPaneId& i) {
    on_pane(c, i, [&](Tab& tab, PaneId pane) -> Status {
        auto r = tab.tiled_panes().stacked_resize_pane_with_id(pane, i.resize_strategy, std::nullopt);
        if (!r) return Err(std::move(r).error());
        tab.set_force_render();
        return {};
    });
}

void handle(Context& c, si::ToggleActiveTerminalFullscreen& i) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) -> Status {
        auto pane = tab.get_active_pane_id(client);
        if (!pane) return Err(Error::msg("no active pane for client " + std::to_string(client)));
        tab.tiled_panes().toggle_pane_fullscreen(*pane);
        tab.set_force_render();
        return {};
    });
}

void handle(Context& c, si::ToggleFullscreenWithPaneId& i) {
    on_pane(c, i, [&](Tab& tab, PaneId pane) -> Status {
        tab.tiled_panes().toggle_pane_fullscreen(pane);
        tab.set_force_render();
        return {};
    });
}

template <class I>
void move_active(Context& c, I& i, void (panes::TiledPanes::*move)(PaneId)) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) -> Status {
        auto pane = tab.get_active_pane_id(client);
        if (!pane) return Err(Error::msg("no active pane to move for client " + std::to_string(client)));
        (tab.tiled_panes().*move)(*pane);
        tab.set_force_render();
        return {};
    });
}

void handle(Context& c, si::MovePane& i) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) -> Status {
        tab.tiled_panes().move_active_pane(false, client);
        tab.set_force_render();
        return {};
    });
}
void handle(Context& c, si::MovePaneBackwards& i) {
    on_active_tab(c, i, [&](Tab& tab, ClientId client) -> Status {
        tab.tiled_panes().move_active_pane(true, client);
        tab.set_force_render();
        return {};
    });
}
void handle(Context& c, si::MovePaneLeft& i) { move_active(c, i, &panes::TiledPanes::move_pane_left); }
void handle(Context& c, si::MovePaneRight& i) { move_active(c, i, &panes::TiledPanes::move_pane_right); }
void handle(Context& c, si::MovePaneUp& i) { move_active(c, i, &panes::TiledPanes::move_pane_up); }
void handle(Context& c, si::MovePaneDown& i) { move_active(c, i, &panes::TiledPanes::move_pane_down); }

// ---- scrolling

void handle(Context& c, si::ScrollUp& i) { scroll(c, i, true, one_line); }
void handle(Context& c, si::ScrollDown& i) { scroll(c, i, false, one_line); }
void handle(Context& c, si::PageScrollUp& i) { scroll(c, i, true, one_page); }
void handle(Context& c, si::PageScrollDown& i) { scroll(c, i, false, one_page); }
void handle(Context& c, si::HalfPageScrollUp& i) { scroll(c, i, true, half_page); }
void handle(Context& c, si::HalfPageScrollDown& i) { scroll(c, i, false, half_page); }
void handle(Context& c, si::ScrollToBottom& i) {
    on_active_pane(c, i, [](Pane& pane, ClientId) { pane.clear_scroll(); });
}
void handle(Context& c, si::ScrollToTop& i) {
    // A page at a time until the view stops moving: the top of the scrollback.
    on_active_pane(c, i, [](Pane& pane, ClientId client) {
        const std::size_t page = one_page(pane);
        for (auto before = pane.get_line_number();; before = pane.get_line_number()) {
            pane.scroll_up(page, client);
            if (pane.get_line_number() == before) break;
        }
    });
}

}  // namespace korrin::screen_handlers
