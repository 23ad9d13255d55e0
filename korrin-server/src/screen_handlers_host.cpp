// Host-terminal answers and facts, and pane states the pty thread reports.
#include <spdlog/spdlog.h>

#include "screen_handlers.hpp"

namespace korrin::screen_handlers {

void handle(Context& c, si::ForwardHostQuery& i) {
    if (i.query) c.screen.forward_host_query(i.pane_id, *i.query);
}

void handle(Context& c, si::ForwardedReplyFromHost& i) {
    c.screen.forwarded_reply_from_host(i.token, std::string(i.reply_bytes.begin(), i.reply_bytes.end()));
}

void handle(Context& c, si::ResumePaneAfterForward& i) {
    c.screen.resume_pane_after_forward(i.pane_id, std::string(i.reply_bytes.begin(), i.reply_bytes.end()));
}

void handle(Context& c, si::TerminalPixelDimensions& i) { c.screen.record_pixel_dimensions(i.pixel_dimensions); }

void handle(Context& c, si::HostTerminalThemeChanged& i) {
    c.screen.host_terminal_theme_mode = i.host_terminal_theme_mode;
}

void handle(Context& c, si::HoldPane& i) {
    Tab* tab = c.screen.tab_with_pane(i.pane_id);
    if (!tab) {
        spdlog::error("Failed to hold pane {}: no tab holds it", i.pane_id.debug());
        return;
    }
    tab->hold_pane(i.pane_id, i.exit_status, false, i.run_command);
    c.screen.render();
}

void handle(Context& c, si::SetSelectable& i) {
    if (Tab* tab = c.screen.tab_with_pane(i.pane_id)) {
        tab->set_pane_selectable(i.pane_id, i.flag);
        c.screen.render();
    }
}

}  // namespace korrin::screen_handlers

namespace korrin::screen_handlers {

void handle(Context& c, si::MouseEvent& i) {
    c.screen.handle_mouse_event(i.mouse_event, i.client_id);
    settle(i.completion, {});
}

namespace {
template <class F>
void on_each_pane(Context& c, const std::vector<PaneId>& panes, F&& f) {
    for (PaneId id : panes) {
        if (Tab* tab = c.screen.tab_with_pane(id)) f(*tab, id);
    }
    c.screen.render();
}
}  // namespace

void handle(Context& c, si::AddRedPaneFrameColorOverride& i) {
    on_each_pane(c, i.pane_ids, [&](Tab& tab, PaneId id) {
        if (Pane* pane = tab.get_pane_with_id(id)) pane->add_red_pane_frame_color_override(i.text);
        tab.set_force_render();
    });
}

void handle(Context& c, si::AddHighlightPaneFrameColorOverride& i) {
    on_each_pane(c, i.pane_ids,
                 [&](Tab& tab, PaneId id) { tab.add_highlight_pane_frame_color_override(id, i.text); });
}

void handle(Context& c, si::ClearPaneFrameColorOverride& i) {
    on_each_pane(c, i.pane_ids, [](Tab& tab, PaneId id) { tab.clear_pane_frame_color_override(id); });
    c.screen.stop_flash_pane_bell(i.pane_ids);
}

void handle(Context& c, si::SetTabBellFlash& i) {
    if (!i.flag) return c.screen.stop_flash_tab_bell(static_cast<std::size_t>(i.tab_id));
    if (Tab* tab = c.screen.get_indexed_tab(static_cast<std::size_t>(i.tab_id))) tab->is_flashing_bell = true;
    c.screen.render();
}

}  // namespace korrin::screen_handlers
