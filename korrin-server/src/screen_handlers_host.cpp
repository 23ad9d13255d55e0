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
