#include "session_snapshot.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "pty.hpp"
#include "session_persistence.hpp"
#include "sessions.hpp"

namespace korrin::session_snapshot {

namespace {

using background_jobs::SessionLayoutSnapshot;

// Tabs in the order the user sees them.
std::vector<const tab::Tab*> tabs_in_order(const screen::Screen& screen) {
    std::vector<const tab::Tab*> out;
    for (const auto& [_, t] : screen.tabs()) out.push_back(t.get());
    std::stable_sort(out.begin(), out.end(), [](const tab::Tab* a, const tab::Tab* b) { return a->position < b->position; });
    return out;
}

// The tab the session shows: the first client's, else the first tab.
std::optional<std::size_t> focused_tab_index(const screen::Screen& screen) {
    if (auto client = screen.get_first_client_id()) {
        if (auto it = screen.active_tab_indices().find(*client); it != screen.active_tab_indices().end()) {
            return it->second;
        }
    }
    return std::nullopt;
}

// A pane that runs the plain default shell is written as a plain pane, so
// that resurrection opens a shell instead of a suspended command.
std::optional<Run> without_plain_shell(std::optional<Run> run, const std::filesystem::path& shell) {
    if (!run) return run;
    if (const RunCommand* cmd = run->command(); cmd && cmd->args.empty() &&
                                          static_cast<const std::filesystem::path&>(cmd->command) == shell) {
        if (cmd->cwd) return Run{RunCwd{*cmd->cwd}};
        return std::nullopt;
    }
    return run;
}

}  // namespace

std::string session_name_of(const screen::Screen& screen) {
    if (!screen.session_name.empty()) return screen.session_name;
    return sessions::current_session_name().value_or("");
}

GlobalLayoutManifest layout_manifest(const screen::Screen& screen, const Layout& default_layout,
                                     const std::optional<std::filesystem::path>& default_shell) {
    const std::filesystem::path shell = default_shell.value_or(get_default_shell());
    GlobalLayoutManifest manifest;
    manifest.default_layout = default_layout;
    const auto focused_tab = focused_tab_index(screen);
    const auto first_client = screen.get_first_client_id();
    bool any_focused = false;
    for (const tab::Tab* t : tabs_in_order(screen)) {
        auto* tab = const_cast<tab::Tab*>(t);
        TabLayoutManifest m;
        m.tab_instance_id = tab->instance_id;
        m.is_focused = focused_tab && *focused_tab == tab->id;
        any_focused = any_focused || m.is_focused;
        std::optional<PaneId> active;
        if (first_client) active = tab->get_active_pane_id(*first_client);
        for (PaneId id : tab->get_tiled_pane_ids()) {
            const tab::Pane* pane = tab->get_pane_with_id(id);
            if (pane == nullptr) continue;
            PaneLayoutManifest p;
            p.geom = pane->position_and_size();
            p.run = without_plain_shell(pane->invoked_with(), shell);
            if (auto title = pane->layout_title(); !title.empty() && !id.is_plugin()) p.title = std::move(title);
            auto [fg, bg] = pane->get_pane_default_colors();
            p.default_fg = std::move(fg);
            p.default_bg = std::move(bg);
            p.is_borderless = pane->borderless();
            p.is_focused = active && *active == id;
            m.tiled_panes.push_back(std::move(p));
        }
        manifest.tabs.emplace_back(tab->name, std::move(m));
    }
    if (!any_focused && !manifest.tabs.empty()) manifest.tabs.front().second.is_focused = true;
    return manifest;
}

Result<std::string> dump_layout(const screen::Screen& screen, const std::optional<std::filesystem::path>& default_shell) {
    auto serialized = serialize_session_layout(layout_manifest(screen, Layout{}, default_shell));
    if (!serialized) return Err(Error::msg(serialized.error()));
    return std::move(serialized->layout_kdl);
}

SessionInfo session_info(const screen::Screen& screen, const std::string& name, const std::string& incarnation) {
    SessionInfo info;
    info.name = name;
    info.session_incarnation = incarnation;
    info.connected_clients = screen.connected_clients().size();
    const auto focused_tab = focused_tab_index(screen);
    for (const tab::Tab* t : tabs_in_order(screen)) {
        TabInfo ti;
        ti.position = t->position;
        ti.name = t->name;
        ti.active = focused_tab && *focused_tab == t->id;
        ti.tab_id = t->id;
        info.tabs.push_back(std::move(ti));
    }
    return info;
}

Result<SessionLayoutSnapshot> snapshot(const screen::Screen& screen, const std::string& name,
                                       const Layout& default_layout) {
    auto generation = background_jobs::reserve_session_state_generation(name);
    if (!generation) return Err(Error::msg(generation.error()));
    auto serialized = serialize_session_layout(layout_manifest(screen, default_layout));
    if (!serialized) return Err(Error::msg(serialized.error()));
    SessionLayoutSnapshot out;
    out.session_name = name;
    out.generation = *generation;
    out.layout = {std::move(serialized->layout_kdl), std::move(serialized->contents)};
    return out;
}

void report_session_info(const screen::Screen& screen, const ThreadSenders& senders, const std::string& incarnation) {
    const std::string name = session_name_of(screen);
    if (name.empty()) return;
    (void)senders.send_to_background_jobs(
        background_jobs::job::ReportSessionInfo{name, session_info(screen, name, incarnation), false});
    (void)senders.send_to_background_jobs(background_jobs::job::QueryKorrinWebServerStatus{});
}

Status serialize_for_resurrection(const screen::Screen& screen, const ThreadSenders& senders,
                                  const std::string& incarnation, const Layout& default_layout) {
    const std::string name = session_name_of(screen);
    if (name.empty() || screen.tabs().empty()) return {};
    report_session_info(screen, senders, incarnation);
    auto snap = snapshot(screen, name, default_layout);
    if (!snap) return Err(std::move(snap).error().context("Failed to log and report session state"));
    return senders.send_to_background_jobs(background_jobs::job::ReportLayoutInfo{std::move(*snap)});
}

Status save_session(const screen::Screen& screen, const ThreadSenders& senders, const std::string& incarnation,
                    const Layout& default_layout, std::optional<NotificationEnd> completion) {
    const std::string name = session_name_of(screen);
    auto fail = [&](const std::string& text) -> Status {
        spdlog::error("Failed to save session: {}", text);
        if (completion) completion->mark_failure(text);
        return {};
    };
    if (name.empty()) return fail("this session has no name to save under");
    report_session_info(screen, senders, incarnation);
    auto snap = snapshot(screen, name, default_layout);
    if (!snap) return fail(snap.error().display());
    auto written = background_jobs::write_session_state_to_disk(snap->generation, name,
                                                                session_info(screen, name, incarnation),
                                                                snap->layout, false);
    if (!written) return fail(written.error());
    (void)senders.send_to_background_jobs(background_jobs::job::ReportLayoutInfo{std::move(*snap)});
    if (completion) completion->mark_success();
    return {};
}

}  // namespace korrin::session_snapshot
