// The screen thread's handlers for what clients ask of panes and tabs: one
// small function per instruction. The screen loop calls the overload that
// matches an instruction; an instruction without one is refused openly.
#pragma once

#include <optional>

#include "screen.hpp"
#include "screen_instruction.hpp"

namespace korrin::screen_handlers {

struct Context {
    screen::Screen& screen;
    const ThreadSenders& senders;

    // A tab and the client to act as: the client's own active tab, else the
    // tab of the lowest client that has one (a command-line caller has none).
    struct Target {
        screen::Tab* tab = nullptr;
        ClientId client = 0;
    };
    std::optional<Target> active(ClientId client);
};

namespace si = screen_instr;
using tab::Pane;
using screen::Tab;

// Marks the caller's completion by the outcome and lets it go.
void settle(std::optional<NotificationEnd>& completion, const Status& outcome);
void log_failure(const char* what, const Status& s);
std::string lossy_text(const Bytes& bytes);
// Closes the tab; the session ends with its last tab.
Status close_tab(Context& c, std::size_t tab_id);

// ---- input
void handle(Context&, si::WriteCharacter&);
void handle(Context&, si::WriteToPaneId&);
void handle(Context&, si::ClearScroll&);

// ---- panes
void handle(Context&, si::NewPane&);
void handle(Context&, si::ClosePane&);
void handle(Context&, si::CloseFocusedPane&);
void handle(Context&, si::CloseFocusWithPaneId&);
void handle(Context&, si::TogglePaneFrames&);
void handle(Context&, si::UpdatePaneName&);
void handle(Context&, si::UndoRenamePane&);
void handle(Context&, si::RenamePane&);
void handle(Context&, si::RenamePaneWithPaneId&);
void handle(Context&, si::RenameActivePane&);

// ---- focus, size and place
void handle(Context&, si::MoveFocusLeft&);
void handle(Context&, si::MoveFocusRight&);
void handle(Context&, si::MoveFocusUp&);
void handle(Context&, si::MoveFocusDown&);
void handle(Context&, si::MoveFocusLeftOrPreviousTab&);
void handle(Context&, si::MoveFocusRightOrNextTab&);
void handle(Context&, si::FocusNextPane&);
void handle(Context&, si::FocusPreviousPane&);
void handle(Context&, si::SwitchFocus&);
void handle(Context&, si::FocusPaneWithId&);
void handle(Context&, si::Resize&);
void handle(Context&, si::ResizeWithPaneId&);
void handle(Context&, si::ToggleActiveTerminalFullscreen&);
void handle(Context&, si::ToggleFullscreenWithPaneId&);
void handle(Context&, si::MovePane&);
void handle(Context&, si::MovePaneBackwards&);
void handle(Context&, si::MovePaneLeft&);
void handle(Context&, si::MovePaneRight&);
void handle(Context&, si::MovePaneUp&);
void handle(Context&, si::MovePaneDown&);

// ---- the floating layer
void handle(Context&, si::ToggleFloatingPanes&);
void handle(Context&, si::ShowFloatingPanes&);
void handle(Context&, si::HideFloatingPanes&);
void handle(Context&, si::AreFloatingPanesVisible&);
void handle(Context&, si::TogglePaneEmbedOrFloating&);
void handle(Context&, si::TogglePaneEmbedOrFloatingWithPaneId&);

// ---- modes, clearing and search
void handle(Context&, si::ChangeMode&);
void handle(Context&, si::ChangeModeForAllClients&);
void handle(Context&, si::ClearScreen&);
void handle(Context&, si::UpdateSearch&);
void handle(Context&, si::SearchDown&);
void handle(Context&, si::SearchUp&);
void handle(Context&, si::SearchToggleCaseSensitivity&);
void handle(Context&, si::SearchToggleWholeWord&);
void handle(Context&, si::SearchToggleWrap&);

// ---- scrolling
void handle(Context&, si::ScrollUp&);
void handle(Context&, si::ScrollDown&);
void handle(Context&, si::ScrollToTop&);
void handle(Context&, si::ScrollToBottom&);
void handle(Context&, si::PageScrollUp&);
void handle(Context&, si::PageScrollDown&);
void handle(Context&, si::HalfPageScrollUp&);
void handle(Context&, si::HalfPageScrollDown&);

// ---- tabs
void handle(Context&, si::GoToTab&);
void handle(Context&, si::GoToTabWithId&);
void handle(Context&, si::GoToTabName&);
void handle(Context&, si::SwitchTabNext&);
void handle(Context&, si::SwitchTabPrev&);
void handle(Context&, si::CloseTab&);
void handle(Context&, si::CloseTabWithId&);
void handle(Context&, si::UpdateTabName&);
void handle(Context&, si::RenameTab&);
void handle(Context&, si::RenameTabWithId&);
void handle(Context&, si::QueryTabNames&);
void handle(Context&, si::ToggleActiveSyncTab&);
void handle(Context&, si::ToggleTab&);
void handle(Context&, si::MoveTabLeft&);
void handle(Context&, si::MoveTabRight&);
void handle(Context&, si::CloseTabWithIdIfName&);

// ---- host terminal and pane states
void handle(Context&, si::ForwardHostQuery&);
void handle(Context&, si::ForwardedReplyFromHost&);
void handle(Context&, si::ResumePaneAfterForward&);
void handle(Context&, si::TerminalPixelDimensions&);
void handle(Context&, si::HostTerminalThemeChanged&);
void handle(Context&, si::HoldPane&);
void handle(Context&, si::SetSelectable&);
void handle(Context&, si::MouseEvent&);
void handle(Context&, si::AddRedPaneFrameColorOverride&);
void handle(Context&, si::AddHighlightPaneFrameColorOverride&);
void handle(Context&, si::ClearPaneFrameColorOverride&);
void handle(Context&, si::SetTabBellFlash&);

// ---- queries
void handle(Context&, si::DumpLayout&);
void handle(Context&, si::DumpScreen&);
void handle(Context&, si::ListPanes&);
void handle(Context&, si::ListTabs&);
void handle(Context&, si::GetCurrentTabInfo&);

}  // namespace korrin::screen_handlers
