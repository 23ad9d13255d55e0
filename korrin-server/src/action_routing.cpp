#include "action_routing.hpp"

#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "input/action_ids.hpp"
#include "list_queries.hpp"
#include "plugins/plugin_instruction.hpp"
#include "pty_instruction.hpp"
#include "route_diagnostics.hpp"
#include "screen_instruction.hpp"
#include "server_instruction.hpp"

namespace korrin {

namespace {

namespace si = screen_instr;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

constexpr std::string_view QUICK_COMMAND_PIPE = "hy_quick_cmd";

// Numbers the quick-command pipes of this server, from 1.
std::atomic<std::uint64_t>& quick_command_counter() {
    static std::atomic<std::uint64_t> counter{1};
    return counter;
}

// One routed action: its arm builds the instructions, hands the completion
// token to the one that finishes the work, and says how long to wait.
struct Arms {
    RouteActionRequest& req;
    std::optional<NotificationEnd> done;
    std::uint64_t wait_secs = 1;
    bool should_break = false;

    ClientId client() const { return req.client_id; }
    ClientId cli_or_client() const { return req.cli_client_id.value_or(req.client_id); }
    std::optional<NotificationEnd> take() {
        auto t = std::move(done);
        done.reset();
        return t;
    }
    void complete_now() {
        if (done) {
            done->mark_success();
            done->release();
            done.reset();
        }
    }

    Status screen(ScreenInstruction i) { return req.senders.send_to_screen(std::move(i)); }
    Status pty(PtyInstruction i) { return req.senders.send_to_pty(std::move(i)); }
    Status server(ServerInstruction i) { return req.senders.send_to_server(std::move(i)); }

    // The common shapes: (client, done), (pane, done), (tab, done), (done).
    template <class I>
    Status for_client() {
        I i;
        i.client_id = client();
        i.completion = take();
        return screen(std::move(i));
    }
    template <class I>
    Status for_pane(PaneId pane) {
        I i;
        i.pane_id = pane;
        i.completion = take();
        return screen(std::move(i));
    }
    template <class I>
    Status for_tab(std::uint64_t tab) {
        I i;
        i.tab_id = tab;
        i.completion = take();
        return screen(std::move(i));
    }
    template <class I>
    Status bare() {
        I i;
        i.completion = take();
        return screen(std::move(i));
    }
    template <class I>
    Status write_after_clear(I i) {
        if (auto s = screen(si::ClearScroll{client()}); !s) return s;
        i.completion = take();
        return screen(std::move(i));
    }

    // Target rules for new panes.
    ClientTabIndexOrPaneId tab_origin_or_client(std::optional<std::uint64_t> tab_id, bool near_current_pane) const {
        if (tab_id) return ClientTabIndexOrPaneId::tab(static_cast<std::size_t>(*tab_id));
        if (near_current_pane && req.pane_id) return ClientTabIndexOrPaneId::pane(*req.pane_id);
        return ClientTabIndexOrPaneId::client(client());
    }
    std::optional<TerminalAction> command_or_shell(const std::optional<RunCommandAction>& command) const {
        std::optional<RunCommand> run;
        if (command) run = RunCommand::from(*command);
        return TerminalAction::for_new_pane(std::move(run), req.default_shell);
    }
    Status spawn(std::optional<TerminalAction> action, std::optional<std::string> name, NewPanePlacement placement,
                 bool start_suppressed, ClientTabIndexOrPaneId target, bool blocking = false) {
        return pty(pty_instr::SpawnTerminal{std::move(action), std::move(name), std::move(placement), start_suppressed,
                                            std::move(target), take(), blocking});
    }

    // ---- mode, input and text
    Status operator()(act::Quit&) {
        should_break = true;
        return server(server_instr::ClientExit{client(), take()});
    }
    Status operator()(act::Write& a) {
        return write_after_clear(si::WriteCharacter{a.key_with_modifier, std::move(a.bytes),
                                                    a.is_kitty_keyboard_protocol, client(), std::nullopt});
    }
    Status operator()(act::WriteChars& a) {
        return write_after_clear(si::WriteCharacter{std::nullopt, bytes_of(a.chars), false, client(), std::nullopt});
    }
    Status operator()(act::WriteToPaneId& a) {
        return write_after_clear(si::WriteToPaneId{std::move(a.bytes), a.pane_id, std::nullopt});
    }
    Status operator()(act::WriteCharsToPaneId& a) {
        return write_after_clear(si::WriteToPaneId{bytes_of(a.chars), a.pane_id, std::nullopt});
    }
    Status operator()(act::Paste& a) {
        return write_after_clear(si::Paste{bytes_of(a.chars), a.pane_id, client(), std::nullopt});
    }
    Status operator()(act::SwitchToMode& a) {
        if (auto s = server(server_instr::ChangeMode{client(), a.input_mode}); !s) return s;
        if (auto s = screen(si::ChangeMode{a.input_mode, req.default_mode, client(), take()}); !s) return s;
        return screen(si::Render{});
    }
    Status operator()(act::SwitchModeForAllClients& a) {
        if (auto s = server(server_instr::ChangeModeForAllClients{a.input_mode}); !s) return s;
        return screen(si::ChangeModeForAllClients{a.input_mode, req.default_mode, take()});
    }
    Status operator()(act::PaneNameInput& a) { return screen(si::UpdatePaneName{std::move(a.input), client(), take()}); }
    Status operator()(act::TabNameInput& a) { return screen(si::UpdateTabName{std::move(a.input), client(), take()}); }
    Status operator()(act::SearchInput& a) { return screen(si::UpdateSearch{std::move(a.input), client(), take()}); }
    Status operator()(act::Search& a) {
        return a.direction == SearchDirection::Down ? for_client<si::SearchDown>() : for_client<si::SearchUp>();
    }
    Status operator()(act::SearchToggleOption& a) {
        switch (a.option) {
            case SearchOption::CaseSensitivity: return for_client<si::SearchToggleCaseSensitivity>();
            case SearchOption::WholeWord: return for_client<si::SearchToggleWholeWord>();
            case SearchOption::Wrap: return for_client<si::SearchToggleWrap>();
        }
        return {};
    }
    Status operator()(act::MouseEvent& a) { return screen(si::MouseEvent{a.event, client(), take()}); }
    Status operator()(act::Copy&) { return for_client<si::Copy>(); }
    Status operator()(act::NoOp&) { return complete_now(), Status{}; }
    Status operator()(act::Confirm&) { return complete_now(), Status{}; }
    Status operator()(act::Deny&) { return complete_now(), Status{}; }
    Status operator()(act::ToggleMouseMode&) { return complete_now(), Status{}; }
    Status operator()(act::SkipConfirm& a) {
        complete_now();
        if (!(*a.action).is<act::Quit>()) return {};
        should_break = true;
        return server(server_instr::ClientExit{client(), std::nullopt});
    }
    Status operator()(act::SetDarkTheme&) { return bare<si::SetDarkTheme>(); }
    Status operator()(act::SetLightTheme&) { return bare<si::SetLightTheme>(); }
    Status operator()(act::ToggleTheme&) { return bare<si::ToggleTheme>(); }
    Status operator()(act::Detach&) {
        should_break = true;
        return server(server_instr::DetachSession{{client()}, take()});
    }
    Status operator()(act::RenameSession& a) { return screen(si::RenameSession{a.name, client(), take()}); }
    Status operator()(act::QueryTabNames&) { return screen(si::QueryTabNames{cli_or_client(), take()}); }

    // ---- focus, movement and scrolling of the client's active pane
    Status operator()(act::Resize& a) {
        return screen(si::Resize{client(), ResizeStrategy{a.resize, a.direction, true}, take()});
    }
    Status operator()(act::FocusNextPane&) { return for_client<si::FocusNextPane>(); }
    Status operator()(act::FocusPreviousPane&) { return for_client<si::FocusPreviousPane>(); }
    Status operator()(act::SwitchFocus&) { return for_client<si::SwitchFocus>(); }
    Status operator()(act::MoveFocus& a) {
        switch (a.direction) {
            case Direction::Left: return for_client<si::MoveFocusLeft>();
            case Direction::Right: return for_client<si::MoveFocusRight>();
            case Direction::Up: return for_client<si::MoveFocusUp>();
            case Direction::Down: return for_client<si::MoveFocusDown>();
        }
        return {};
    }
    Status operator()(act::MoveFocusOrTab& a) {
        switch (a.direction) {
            case Direction::Left: return for_client<si::MoveFocusLeftOrPreviousTab>();
            case Direction::Right: return for_client<si::MoveFocusRightOrNextTab>();
            case Direction::Up: return for_client<si::SwitchTabNext>();
            case Direction::Down: return for_client<si::SwitchTabPrev>();
        }
        return {};
    }
    Status operator()(act::MovePane& a) {
        if (!a.direction) return for_client<si::MovePane>();
        switch (*a.direction) {
            case Direction::Left: return for_client<si::MovePaneLeft>();
            case Direction::Right: return for_client<si::MovePaneRight>();
            case Direction::Up: return for_client<si::MovePaneUp>();
            case Direction::Down: return for_client<si::MovePaneDown>();
        }
        return {};
    }
    Status operator()(act::MovePaneBackwards&) { return for_client<si::MovePaneBackwards>(); }
    Status operator()(act::ClearScreen&) { return for_client<si::ClearScreen>(); }
    Status operator()(act::ScrollUp&) { return for_client<si::ScrollUp>(); }
    Status operator()(act::ScrollDown&) { return for_client<si::ScrollDown>(); }
    Status operator()(act::ScrollToBottom&) { return for_client<si::ScrollToBottom>(); }
    Status operator()(act::ScrollToTop&) { return for_client<si::ScrollToTop>(); }
    Status operator()(act::PageScrollUp&) { return for_client<si::PageScrollUp>(); }
    Status operator()(act::PageScrollDown&) { return for_client<si::PageScrollDown>(); }
    Status operator()(act::HalfPageScrollUp&) { return for_client<si::HalfPageScrollUp>(); }
    Status operator()(act::HalfPageScrollDown&) { return for_client<si::HalfPageScrollDown>(); }
    Status operator()(act::ScrollUpAt& a) { return screen(si::ScrollUpAt{a.position, client(), take()}); }
    Status operator()(act::ScrollDownAt& a) { return screen(si::ScrollDownAt{a.position, client(), take()}); }
    Status operator()(act::EditScrollback& a) { return screen(si::EditScrollback{client(), a.ansi, take()}); }
    Status operator()(act::CopyPaneScrollback&) { return for_client<si::CopyPaneScrollback>(); }
    Status operator()(act::ToggleFocusFullscreen&) { return for_client<si::ToggleActiveTerminalFullscreen>(); }
    Status operator()(act::TogglePaneFrames&) { return bare<si::TogglePaneFrames>(); }
    Status operator()(act::TogglePaneEmbedOrFloating&) { return for_client<si::TogglePaneEmbedOrFloating>(); }
    Status operator()(act::ToggleFloatingPanes&) {
        return screen(si::ToggleFloatingPanes{client(), req.default_shell, take()});
    }
    Status operator()(act::ShowFloatingPanes& a) { return screen(si::ShowFloatingPanes{client(), a.tab_id, take()}); }
    Status operator()(act::HideFloatingPanes& a) { return screen(si::HideFloatingPanes{client(), a.tab_id, take()}); }
    Status operator()(act::AreFloatingPanesVisible& a) {
        return screen(si::AreFloatingPanesVisible{client(), a.tab_id, take()});
    }
    Status operator()(act::CloseFocus&) { return for_client<si::CloseFocusedPane>(); }
    Status operator()(act::UndoRenamePane&) { return for_client<si::UndoRenamePane>(); }
    Status operator()(act::TogglePanePinned&) { return for_client<si::TogglePanePinned>(); }
    Status operator()(act::TogglePaneInGroup&) { return for_client<si::TogglePaneInGroup>(); }
    Status operator()(act::ToggleGroupMarking&) { return for_client<si::ToggleGroupMarking>(); }
    Status operator()(act::PreviousSwapLayout&) { return for_client<si::PreviousSwapLayout>(); }
    Status operator()(act::NextSwapLayout&) { return for_client<si::NextSwapLayout>(); }
    Status operator()(act::PanelsNext&) { return for_client<si::PanelsNext>(); }
    Status operator()(act::PanelsPrevious&) { return for_client<si::PanelsPrevious>(); }
    Status operator()(act::PanelsSetScope& a) { return screen(si::PanelsSetScope{client(), a.scope, take()}); }

    // ---- tabs
    Status operator()(act::NewTab& a) {
        wait_secs = 25;
        si::NewTab t;
        if (a.cwd) t.cwd = std::filesystem::path(*a.cwd);
        t.default_shell = req.default_shell;
        t.tiled_layout = std::move(a.tiled_layout);
        t.floating_layouts = std::move(a.floating_layouts);
        t.tab_name = std::move(a.tab_name);
        t.swap_layouts = SwapLayouts{std::move(a.swap_tiled_layouts), std::move(a.swap_floating_layouts)};
        t.initial_panes = std::move(a.initial_panes);
        t.block_on_first_terminal = a.first_pane_unblock_condition.has_value();
        t.should_change_focus_to_new_tab = a.should_change_focus_to_new_tab;
        t.tab_placement = a.placement;
        t.client_id_and_is_web_client = {client(), false};
        if (done) {
            done->resolution = NotificationResolution::Pending;
            done->unblock_condition = a.first_pane_unblock_condition;
        }
        t.completion = take();
        return screen(std::move(t));
    }
    Status operator()(act::GoToNextTab&) { return for_client<si::SwitchTabNext>(); }
    Status operator()(act::GoToPreviousTab&) { return for_client<si::SwitchTabPrev>(); }
    Status operator()(act::CloseTab&) { return for_client<si::CloseTab>(); }
    Status operator()(act::GoToTab& a) { return screen(si::GoToTab{a.index, client(), take()}); }
    Status operator()(act::GoToTabName& a) {
        return screen(si::GoToTabName{a.name, req.default_shell, a.create, client(), take()});
    }
    Status operator()(act::ToggleTab&) { return for_client<si::ToggleTab>(); }
    Status operator()(act::UndoRenameTab&) { return for_client<si::UndoRenameTab>(); }
    Status operator()(act::MoveTab& a) {
        const bool left = a.direction == Direction::Left || a.direction == Direction::Up;
        return left ? for_client<si::MoveTabLeft>() : for_client<si::MoveTabRight>();
    }
    Status operator()(act::ToggleActiveSyncTab&) { return for_client<si::ToggleActiveSyncTab>(); }
    Status operator()(act::RenameTab& a) { return screen(si::RenameTab{a.tab_index, std::move(a.name), take()}); }
    Status operator()(act::GoToTabById& a) { return screen(si::GoToTabWithId{a.id, client(), take()}); }
    Status operator()(act::CloseTabById& a) { return for_tab<si::CloseTabWithId>(a.id); }
    Status operator()(act::CloseTabByIdIfName& a) {
        wait_secs = 25;
        return screen(si::CloseTabWithIdIfName{a.id, a.expected_name, a.expected_session_incarnation,
                                               a.expected_tab_instance_id, take()});
    }
    Status operator()(act::CloseTabByIdIfNameIfQuiescent& a) {
        wait_secs = 25;
        return screen(si::CloseTabWithIdIfNameIfQuiescent{a.id, a.expected_name, a.expected_session_incarnation,
                                                          a.expected_tab_instance_id, take()});
    }
    Status operator()(act::RenameTabById& a) { return screen(si::RenameTabWithId{a.id, bytes_of(a.name), take()}); }
    Status operator()(act::UndoRenameTabByTabId& a) { return for_tab<si::UndoRenameTabWithTabId>(a.id); }
    Status operator()(act::ToggleActiveSyncTabByTabId& a) { return for_tab<si::ToggleActiveSyncTabWithTabId>(a.id); }
    Status operator()(act::PreviousSwapLayoutByTabId& a) { return for_tab<si::PreviousSwapLayoutWithTabId>(a.id); }
    Status operator()(act::NextSwapLayoutByTabId& a) { return for_tab<si::NextSwapLayoutWithTabId>(a.id); }
    Status operator()(act::ToggleFloatingPanesByTabId& a) {
        return screen(si::ToggleFloatingPanesWithTabId{a.id, req.default_shell, take()});
    }
    Status operator()(act::MoveTabByTabId& a) { return screen(si::MoveTabWithTabId{a.id, a.direction, take()}); }
    Status operator()(act::BreakPane&) { return screen(si::BreakPane{req.default_shell, client(), take()}); }
    Status operator()(act::BreakPaneRight&) { return for_client<si::BreakPaneRight>(); }
    Status operator()(act::BreakPaneLeft&) { return for_client<si::BreakPaneLeft>(); }
    Status operator()(act::OverrideLayout& a) {
        wait_secs = 25;
        si::OverrideLayout o;
        o.default_shell = req.default_shell;
        o.tab_layouts = std::move(a.tabs);
        o.template_adoption = std::move(a.template_adoption);
        o.retain_existing_terminal_panes = a.retain_existing_terminal_panes;
        o.retain_existing_plugin_panes = a.retain_existing_plugin_panes;
        o.apply_only_to_active_tab = a.apply_only_to_active_tab;
        o.client_id = client();
        o.completion = take();
        return screen(std::move(o));
    }

    // ---- panes addressed by id
    Status operator()(act::CloseTerminalPane& a) {
        return screen(si::ClosePane{PaneId::terminal(a.pane_id), std::nullopt, take(), std::nullopt});
    }
    Status operator()(act::ClosePluginPane& a) {
        return screen(si::ClosePane{PaneId::plugin(a.pane_id), std::nullopt, take(), std::nullopt});
    }
    Status operator()(act::FocusTerminalPaneWithId& a) {
        return screen(si::FocusPaneWithId{PaneId::terminal(a.pane_id), a.should_float_if_hidden,
                                          a.should_be_in_place_if_hidden, client(), take()});
    }
    Status operator()(act::FocusPluginPaneWithId& a) {
        return screen(si::FocusPaneWithId{PaneId::plugin(a.pane_id), a.should_float_if_hidden,
                                          a.should_be_in_place_if_hidden, client(), take()});
    }
    Status operator()(act::FocusPaneByPaneId& a) {
        return screen(si::FocusPaneWithId{a.pane_id, true, false, client(), take()});
    }
    Status operator()(act::RenameTerminalPane& a) {
        return screen(si::RenamePane{PaneId::terminal(a.pane_id), std::move(a.name), take()});
    }
    Status operator()(act::RenamePluginPane& a) {
        return screen(si::RenamePane{PaneId::plugin(a.pane_id), std::move(a.name), take()});
    }
    Status operator()(act::RenamePaneByPaneId& a) {
        if (a.pane_id) return screen(si::RenamePaneWithPaneId{*a.pane_id, std::move(a.name), take()});
        return screen(si::RenameActivePane{std::move(a.name), client(), take()});
    }
    Status operator()(act::SetPaneColor& a) { return screen(si::SetPaneColor{a.pane_id, a.fg, a.bg, take()}); }
    Status operator()(act::StackPanes& a) { return screen(si::StackPanes{a.pane_ids, client(), take()}); }
    Status operator()(act::ChangeFloatingPaneCoordinates& a) {
        return screen(si::ChangeFloatingPanesCoordinates{{{a.pane_id, a.coordinates}}, take()});
    }
    Status operator()(act::TogglePaneBorderless& a) { return for_pane<si::TogglePaneBorderless>(a.pane_id); }
    Status operator()(act::SetPaneBorderless& a) {
        return screen(si::SetPaneBorderless{a.pane_id, a.borderless, take()});
    }
    Status operator()(act::ScrollUpByPaneId& a) { return for_pane<si::ScrollUpWithPaneId>(a.pane_id); }
    Status operator()(act::ScrollDownByPaneId& a) { return for_pane<si::ScrollDownWithPaneId>(a.pane_id); }
    Status operator()(act::ScrollToTopByPaneId& a) { return for_pane<si::ScrollToTopWithPaneId>(a.pane_id); }
    Status operator()(act::ScrollToBottomByPaneId& a) { return for_pane<si::ScrollToBottomWithPaneId>(a.pane_id); }
    Status operator()(act::PageScrollUpByPaneId& a) { return for_pane<si::PageScrollUpWithPaneId>(a.pane_id); }
    Status operator()(act::PageScrollDownByPaneId& a) { return for_pane<si::PageScrollDownWithPaneId>(a.pane_id); }
    Status operator()(act::HalfPageScrollUpByPaneId& a) { return for_pane<si::HalfPageScrollUpWithPaneId>(a.pane_id); }
    Status operator()(act::HalfPageScrollDownByPaneId& a) {
        return for_pane<si::HalfPageScrollDownWithPaneId>(a.pane_id);
    }
    Status operator()(act::ResizeByPaneId& a) {
        return screen(si::ResizeWithPaneId{a.pane_id, ResizeStrategy{a.resize, a.direction, true}, take()});
    }
    Status operator()(act::MovePaneByPaneId& a) {
        return screen(si::MovePaneWithPaneIdCli{a.pane_id, a.direction, take()});
    }
    Status operator()(act::MovePaneBackwardsByPaneId& a) { return for_pane<si::MovePaneBackwardsWithPaneId>(a.pane_id); }
    Status operator()(act::ClearScreenByPaneId& a) { return for_pane<si::ClearScreenWithPaneId>(a.pane_id); }
    Status operator()(act::ToggleFocusFullscreenByPaneId& a) {
        return for_pane<si::ToggleFullscreenWithPaneId>(a.pane_id);
    }
    Status operator()(act::TogglePaneEmbedOrFloatingByPaneId& a) {
        return for_pane<si::TogglePaneEmbedOrFloatingWithPaneId>(a.pane_id);
    }
    Status operator()(act::CloseFocusByPaneId& a) { return for_pane<si::CloseFocusWithPaneId>(a.pane_id); }
    Status operator()(act::UndoRenamePaneByPaneId& a) { return for_pane<si::UndoRenamePaneWithPaneId>(a.pane_id); }
    Status operator()(act::TogglePanePinnedByPaneId& a) { return for_pane<si::TogglePanePinnedWithPaneId>(a.pane_id); }
    Status operator()(act::EditScrollbackByPaneId& a) {
        return screen(si::EditScrollbackWithPaneId{a.pane_id, a.ansi, take()});
    }

    // ---- dumps and queries
    Status operator()(act::DumpScreen& a) {
        wait_secs = 25;
        const bool any = a.expected_tab_name || a.expected_session_incarnation || a.expected_tab_instance_id;
        const bool all = a.expected_tab_name && a.expected_session_incarnation && a.expected_tab_instance_id;
        if (a.expected_tab_id ? !all : any) {
            return Err(Error::msg("typed dump requires a complete tab identity selector"));
        }
        si::DumpScreen d;
        if (a.file_path) d.path = std::filesystem::path(*a.file_path);
        d.client_id_1 = client();
        d.flag_1 = a.include_scrollback;
        d.pane_id = a.pane_id;
        d.client_id_2 = req.cli_client_id;
        d.flag_2 = a.ansi;
        if (a.expected_tab_id) {
            d.target_identity = DumpScreenTargetIdentity{*a.expected_tab_id, *a.expected_tab_name,
                                                         *a.expected_session_incarnation, *a.expected_tab_instance_id};
        }
        d.completion = take();
        return screen(std::move(d));
    }
    Status operator()(act::DumpLayout&) {
        wait_secs = 10;
        si::DumpLayout d;
        if (req.default_shell) {
            if (auto* run = std::get_if<RunCommand>(&req.default_shell->value)) d.path = std::filesystem::path(run->command);
        }
        d.client_id = cli_or_client();
        d.completion = take();
        return screen(std::move(d));
    }
    Status operator()(act::SaveSession&) { return for_client<si::SaveSession>(); }
    Status operator()(act::ListPanes& a) { return answer(list_panes(req.senders, a)); }
    Status operator()(act::ListTabs& a) { return answer(list_tabs(req.senders, a, client())); }
    Status operator()(act::CurrentTabInfo& a) { return answer(current_tab_info(req.senders, a, client())); }
    Status answer(Result<ListAnswer> got) {
        if (!got) return Err(std::move(got).error());
        if (done) {
            if (got->failure) {
                done->mark_failure(*got->failure);
            } else {
                done->stdout_message = std::move(got->text);
            }
        }
        take();
        return {};
    }

    // ---- commands and pane creation
    Status operator()(act::NewPane& a) {
        NewPanePlacement placement = a.direction ? NewPanePlacement{NewPanePlacement::Tiled{a.direction, std::nullopt}}
                                                 : NewPanePlacement{NewPanePlacement::NoPreference{}};
        return spawn(req.default_shell, a.pane_name, std::move(placement), a.start_suppressed,
                     ClientTabIndexOrPaneId::client(client()));
    }
    Status operator()(act::NewTiledPane& a) {
        wait_secs = 10;
        return spawn(command_or_shell(a.command), a.pane_name,
                     NewPanePlacement{NewPanePlacement::Tiled{a.direction, a.borderless}}, false,
                     tab_origin_or_client(a.tab_id, a.near_current_pane));
    }
    Status operator()(act::NewFloatingPane& a) {
        wait_secs = 10;
        return spawn(command_or_shell(a.command), a.pane_name,
                     NewPanePlacement{NewPanePlacement::Floating{a.coordinates}}, false,
                     tab_origin_or_client(a.tab_id, a.near_current_pane));
    }
    Status operator()(act::NewStackedPane& a) {
        wait_secs = 10;
        std::optional<PaneId> under;
        if (!a.tab_id && a.near_current_pane) under = req.pane_id;
        return spawn(command_or_shell(a.command), a.pane_name,
                     NewPanePlacement{NewPanePlacement::Stacked{under, std::nullopt}}, false,
                     tab_origin_or_client(a.tab_id, a.near_current_pane));
    }
    Status operator()(act::NewInPlacePane& a) {
        wait_secs = 10;
        ClientTabIndexOrPaneId target = tab_origin_or_client(a.tab_id, a.near_current_pane);
        if (a.pane_id_to_replace && !a.tab_id) target = ClientTabIndexOrPaneId::pane(*a.pane_id_to_replace);
        return pty(pty_instr::SpawnInPlaceTerminal{command_or_shell(a.command), a.pane_name, a.close_replaced_pane,
                                                   std::move(target), take()});
    }
    Status operator()(act::NewBlockingPane& a) {
        wait_secs = 25;
        ClientTabIndexOrPaneId target = tab_origin_or_client(a.tab_id, a.near_current_pane);
        std::optional<PaneId> named;
        if (auto* p = std::get_if<NewPanePlacement::InPlace>(&a.placement.value)) named = p->pane_id_to_replace;
        if (auto* p = std::get_if<NewPanePlacement::Stacked>(&a.placement.value)) named = p->pane_id_to_stack_under;
        if (named && !a.tab_id) {
            target = a.near_current_pane ? ClientTabIndexOrPaneId::pane(*named) : ClientTabIndexOrPaneId::client(client());
        }
        if (done) done->unblock_condition = a.unblock_condition;
        return spawn(command_or_shell(a.command), a.pane_name, a.placement, false, std::move(target), true);
    }
    Status operator()(act::Run& a) {
        wait_secs = 10;
        auto target = a.near_current_pane && req.pane_id ? ClientTabIndexOrPaneId::pane(*req.pane_id)
                                                          : ClientTabIndexOrPaneId::client(client());
        return spawn(TerminalAction{RunCommand::from(a.command)}, std::nullopt,
                     NewPanePlacement{NewPanePlacement::Tiled{a.command.direction, std::nullopt}}, false,
                     std::move(target));
    }
    Status operator()(act::EditFile& a) {
        auto title = "Editing: " + a.payload.path.string();
        TerminalAction open{a.payload};
        if (a.in_place) {
            return pty(pty_instr::SpawnInPlaceTerminal{std::move(open), std::move(title), a.close_replaced_pane,
                                                       tab_origin_or_client(a.tab_id, a.near_current_pane), take()});
        }
        NewPanePlacement placement = a.floating ? NewPanePlacement{NewPanePlacement::Floating{a.coordinates}}
                                                : NewPanePlacement{NewPanePlacement::Tiled{a.direction, std::nullopt}};
        auto target = a.tab_id ? ClientTabIndexOrPaneId::tab(static_cast<std::size_t>(*a.tab_id))
                               : ClientTabIndexOrPaneId::client(client());
        return spawn(std::move(open), std::move(title), std::move(placement), a.start_suppressed, std::move(target));
    }

    // ---- plugin panes and launches: the screen or plugin thread must say
    // how they ended; a token let go unresolved reports a failure.
    std::optional<NotificationEnd> take_pending() {
        wait_secs = 15;
        if (done) done->resolution = NotificationResolution::Pending;
        return take();
    }
    static std::optional<std::size_t> tab_index(std::optional<std::uint64_t> tab_id) {
        if (!tab_id) return std::nullopt;
        return static_cast<std::size_t>(*tab_id);
    }
    static std::optional<std::filesystem::path> path_of(const std::optional<PathValue>& p) {
        if (!p) return std::nullopt;
        return std::filesystem::path(*p);
    }
    Status operator()(act::NewTiledPluginPane& a) {
        return screen(si::NewTiledPluginPane{a.plugin, a.pane_name, a.skip_cache, path_of(a.cwd), client(),
                                             take_pending(), tab_index(a.tab_id)});
    }
    Status operator()(act::NewFloatingPluginPane& a) {
        return screen(si::NewFloatingPluginPane{a.plugin, a.pane_name, a.skip_cache, path_of(a.cwd), a.coordinates,
                                                client(), take_pending(), tab_index(a.tab_id)});
    }
    Status operator()(act::NewInPlacePluginPane& a) {
        auto token = take_pending();
        if (!req.pane_id) {
            // Kept open: the wait reports the time-out to the caller.
            spdlog::error("Must have pane_id in order to open in place pane");
            done = std::move(token);
            return {};
        }
        return screen(si::NewInPlacePluginPane{a.plugin, a.pane_name, *req.pane_id, a.skip_cache, a.close_replaced_pane,
                                               client(), std::move(token), tab_index(a.tab_id)});
    }
    Status operator()(act::StartOrReloadPlugin& a) {
        return screen(si::StartOrReloadPluginPane{a.plugin, std::nullopt, take_pending()});
    }
    Status operator()(act::LaunchOrFocusPlugin& a) {
        return screen(si::LaunchOrFocusPlugin{a.plugin, a.should_float, a.move_to_focused_tab, a.should_open_in_place,
                                              a.close_replaced_pane, req.pane_id, a.skip_cache, client(),
                                              take_pending(), tab_index(a.tab_id)});
    }
    Status operator()(act::LaunchPlugin& a) {
        return screen(si::LaunchPlugin{a.plugin, a.should_float, a.should_open_in_place, a.close_replaced_pane,
                                       req.pane_id, a.skip_cache, path_of(a.cwd), client(), take_pending(),
                                       tab_index(a.tab_id)});
    }

    // ---- pipes
    plugin_instr::PipeFields pipe_fields(std::optional<std::string> payload, std::optional<std::string> plugin,
                                         std::optional<std::map<std::string, std::string>> args,
                                         std::optional<std::map<std::string, std::string>> configuration,
                                         std::optional<bool> floating, std::optional<bool> in_place,
                                         std::optional<std::string> pane_title, const std::optional<PathValue>& cwd,
                                         bool skip_cache, ClientId cli_client) const {
        plugin_instr::PipeFields f;
        f.payload = std::move(payload);
        f.plugin = std::move(plugin);
        f.args = std::move(args);
        f.configuration = std::move(configuration);
        f.floating = floating;
        if (in_place.value_or(false)) f.pane_id_to_replace = req.pane_id;
        f.pane_title = std::move(pane_title);
        f.cwd = path_of(cwd);
        f.skip_cache = skip_cache;
        f.cli_client_id = cli_client;
        return f;
    }
    Status operator()(act::CliPipe& a) {
        complete_now();
        if (req.seen_pipe_ids && !req.seen_pipe_ids->count(a.pipe_id)) {
            req.seen_pipe_ids->insert(a.pipe_id);
            if (auto s = server(server_instr::AssociatePipeWithClient{a.pipe_id, cli_or_client()}); !s) return s;
        }
        if (!a.name) {
            spdlog::error("Message must have a name");
            return {};
        }
        if (a.in_place.value_or(false) && !req.pane_id) {
            spdlog::error(
                "Was asked to open a new plugin in-place, but cannot identify the pane id... is the HY_LOOM_PANE_ID or "
                "KORRIN_PANE_ID variable set?");
        }
        return req.senders.send_to_plugin(plugin_instr::CliPipe{
            a.pipe_id, *a.name,
            pipe_fields(std::move(a.payload), std::move(a.plugin), std::move(a.args), std::move(a.configuration),
                        a.floating, a.in_place, std::move(a.pane_title), a.cwd, a.skip_cache, cli_or_client())});
    }
    Status operator()(act::KeybindPipe& a) {
        if (!a.name) {
            // Left open: the wait reports the time-out.
            spdlog::error("Message must have a name");
            return {};
        }
        const bool quick = *a.name == QUICK_COMMAND_PIPE;
        if (quick) wait_secs = 25;
        if (!a.plugin_id && a.launch_new) {
            if (!a.configuration) a.configuration.emplace();
            (*a.configuration)["_korrin_id"] = new_pipe_uuid();
        }
        plugin_instr::KeybindPipe pipe;
        pipe.name = *a.name;
        pipe.fields = pipe_fields(std::move(a.payload), std::move(a.plugin), std::move(a.args), std::move(a.configuration),
                                  a.floating, a.in_place, std::move(a.pane_title), a.cwd, a.skip_cache, client());
        if (a.plugin_id) pipe.plugin_and_client_id = std::make_pair(*a.plugin_id, client());
        if (quick) {
            const std::uint64_t number = quick_command_counter().fetch_add(1);
            pipe.diagnostic_request = std::make_pair(number, std::chrono::steady_clock::now());
            if (std::getenv("HY_LOOM_ROUTE_DIAGNOSTICS") != nullptr && spdlog::should_log(spdlog::level::info)) {
                spdlog::info("quick_cmd_route_enqueue request={} origin={}", number, client());
            }
        }
        pipe.notification_end = take();
        return req.senders.send_to_plugin(std::move(pipe));
    }

    // Everything this server cannot carry out yet fails openly, so that a
    // caller never takes an ignored action for a done one.
    template <class T>
    Status operator()(T&) {
        if (done) {
            done->mark_failure("action " + std::string(T::NAME) + " is not supported by this session server yet");
            done->release();
            done.reset();
        }
        return {};
    }
};

}  // namespace

Result<RouteActionOutcome> route_action(RouteActionRequest request) {
    const auto started = std::chrono::steady_clock::now();
    const std::string name(request.action.name());
    const std::string fail_context = "failed to route action for client " + std::to_string(request.client_id);
    if (!request.action.is<act::MouseEvent>() && !request.cli_client_id) {
        plugin_instr::Update update;
        update.events.emplace_back(std::nullopt, request.client_id, Event{ev::InputReceived{}});
        if (auto s = request.senders.send_to_plugin(std::move(update)); !s) {
            return Err(std::move(s).error().context(fail_context));
        }
    }
    auto [token, receiver] = completion_channel();
    Arms arms{request, std::move(token)};
    Status sent = std::visit(arms, request.action.value);
    if (!sent) return Err(std::move(sent).error().context(fail_context));
    auto result = wait_for_action_completion_with_timeout(receiver, name, arms.wait_secs);
    arms.done.reset();
    record_route_event(request.caller, name, started, result);
    return RouteActionOutcome{arms.should_break, std::move(result)};
}

ServerToClientMsg cli_action_completion_message(const std::optional<ActionCompletionResult>& result) {
    using M = ServerToClientMsg;
    if (!result) return M{M::LogError{{"CLI action ended without a completion result"}}};
    if (result->error_message) return M{M::LogError{{*result->error_message}}};
    if (result->stdout_message) return M{M::Log{{*result->stdout_message}}};
    if (result->exit_status) return M{M::Exit{ExitReason{ExitReason::CustomExitStatus{*result->exit_status}}}};
    if (result->affected_tab_id) return M{M::Log{{std::to_string(*result->affected_tab_id)}}};
    if (result->affected_pane_id) return M{M::Log{{result->affected_pane_id->to_string()}}};
    return M{M::Log{{}}};
}

std::variant<ClientId, std::string> validated_cli_action_origin(const SessionState& state,
                                                                std::optional<ClientId> named, ClientId own,
                                                                const Action& action) {
    auto attached = [&](ClientId id) {
        auto it = state.clients.find(id);
        return it != state.clients.end() && it->second.has_value();
    };
    if (named) {
        if (attached(*named)) return *named;
        return "client " + std::to_string(*named) + " is not attached to this session; refresh action list-clients";
    }
    if (action.is<act::GoToTab>() || action.is<act::SwitchSession>()) {
        std::vector<ClientId> interactive;
        for (auto id : state.client_ids()) {
            if (attached(id)) interactive.push_back(id);
        }
        if (interactive.size() == 1) return interactive.front();
        if (interactive.empty()) return std::string("no attached interactive client to navigate; attach a frontend first");
        return std::string("multiple attached clients; select --client-id from action list-clients before navigating");
    }
    return state.host_query_client.value_or(own);
}

bool answers_caller_itself(const Action& action) {
    if (auto* d = action.get_if<act::DumpScreen>()) return !d->file_path;
    return action.is<act::DumpLayout>() || action.is<act::QueryTabNames>() || action.is<act::CliPipe>();
}

}  // namespace korrin
