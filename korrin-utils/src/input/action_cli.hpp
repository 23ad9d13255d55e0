// The parsed `action` subcommands as the conversion into actions reads them:
// one record per subcommand, fields named after the long options. The
// command-line declaration (option names, help, defaults) lives with the
// program entry; until it is merged this is the value it fills.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/input_mode.hpp"
#include "input/action.hpp"
#include "input/config.hpp"
#include "input/mouse.hpp"
#include "pane_size.hpp"

namespace korrin {

namespace cli {

struct Write {
    static constexpr std::string_view SUBCOMMAND = "write";
    Bytes bytes;
    std::optional<std::string> pane_id;
};
struct WriteChars {
    static constexpr std::string_view SUBCOMMAND = "write-chars";
    std::string chars;
    std::optional<std::string> pane_id;
};
struct Paste {
    static constexpr std::string_view SUBCOMMAND = "paste";
    std::string chars;
    std::optional<std::string> pane_id;
};
struct SendKeys {
    static constexpr std::string_view SUBCOMMAND = "send-keys";
    std::vector<std::string> keys;
    std::optional<std::string> pane_id;
};
struct Resize {
    static constexpr std::string_view SUBCOMMAND = "resize";
    korrin::Resize resize;
    std::optional<Direction> direction;
    std::optional<std::string> pane_id;
};
struct FocusNextPane {
    static constexpr std::string_view SUBCOMMAND = "focus-next-pane";
};
struct FocusPreviousPane {
    static constexpr std::string_view SUBCOMMAND = "focus-previous-pane";
};
struct FocusPaneId {
    static constexpr std::string_view SUBCOMMAND = "focus-pane-id";
    std::string pane_id;
};
struct MoveFocus {
    static constexpr std::string_view SUBCOMMAND = "move-focus";
    Direction direction;
};
struct MoveFocusOrTab {
    static constexpr std::string_view SUBCOMMAND = "move-focus-or-tab";
    Direction direction;
};
struct MovePane {
    static constexpr std::string_view SUBCOMMAND = "move-pane";
    std::optional<Direction> direction;
    std::optional<std::string> pane_id;
};
struct MovePaneBackwards {
    static constexpr std::string_view SUBCOMMAND = "move-pane-backwards";
    std::optional<std::string> pane_id;
};
struct Clear {
    static constexpr std::string_view SUBCOMMAND = "clear";
    std::optional<std::string> pane_id;
};
struct DumpScreen {
    static constexpr std::string_view SUBCOMMAND = "dump-screen";
    std::optional<std::filesystem::path> path;
    bool full = false;
    std::optional<std::string> pane_id;
    bool ansi = false;
    std::optional<std::uint64_t> expected_tab_id;
    std::optional<std::string> expected_tab_name;
    std::optional<std::string> expected_session_incarnation;
    std::optional<std::string> expected_tab_instance_id;
};
struct DumpLayout {
    static constexpr std::string_view SUBCOMMAND = "dump-layout";
};
struct SaveSession {
    static constexpr std::string_view SUBCOMMAND = "save-session";
};
struct DoctorRoutes {
    static constexpr std::string_view SUBCOMMAND = "doctor-routes";
    bool json = false;
};
struct EditScrollback {
    static constexpr std::string_view SUBCOMMAND = "edit-scrollback";
    std::optional<std::string> pane_id;
    bool ansi = false;
};
struct ScrollUp {
    static constexpr std::string_view SUBCOMMAND = "scroll-up";
    std::optional<std::string> pane_id;
};
struct ScrollDown {
    static constexpr std::string_view SUBCOMMAND = "scroll-down";
    std::optional<std::string> pane_id;
};
struct ScrollToBottom {
    static constexpr std::string_view SUBCOMMAND = "scroll-to-bottom";
    std::optional<std::string> pane_id;
};
struct ScrollToTop {
    static constexpr std::string_view SUBCOMMAND = "scroll-to-top";
    std::optional<std::string> pane_id;
};
struct PageScrollUp {
    static constexpr std::string_view SUBCOMMAND = "page-scroll-up";
    std::optional<std::string> pane_id;
};
struct PageScrollDown {
    static constexpr std::string_view SUBCOMMAND = "page-scroll-down";
    std::optional<std::string> pane_id;
};
struct HalfPageScrollUp {
    static constexpr std::string_view SUBCOMMAND = "half-page-scroll-up";
    std::optional<std::string> pane_id;
};
struct HalfPageScrollDown {
    static constexpr std::string_view SUBCOMMAND = "half-page-scroll-down";
    std::optional<std::string> pane_id;
};
struct ToggleFullscreen {
    static constexpr std::string_view SUBCOMMAND = "toggle-fullscreen";
    std::optional<std::string> pane_id;
};
struct TogglePaneFrames {
    static constexpr std::string_view SUBCOMMAND = "toggle-pane-frames";
};
struct ToggleActiveSyncTab {
    static constexpr std::string_view SUBCOMMAND = "toggle-active-sync-tab";
    std::optional<std::uint64_t> tab_id;
};
struct NewPane {
    static constexpr std::string_view SUBCOMMAND = "new-pane";
    std::optional<std::map<std::string, std::string>> configuration;
    std::optional<std::uint64_t> tab_id;
    std::vector<std::string> command;
    std::optional<std::string> plugin;
    std::optional<std::filesystem::path> cwd;
    std::optional<std::string> name;
    std::optional<std::string> x;
    std::optional<std::string> y;
    std::optional<std::string> width;
    std::optional<std::string> height;
    std::optional<Direction> direction;
    bool floating = false;
    bool in_place = false;
    bool close_replaced_pane = false;
    bool close_on_exit = false;
    bool start_suspended = false;
    bool skip_plugin_cache = false;
    std::optional<bool> pinned;
    bool stacked = false;
    bool blocking = false;
    bool block_until_exit_success = false;
    bool block_until_exit_failure = false;
    bool block_until_exit = false;
    bool near_current_pane = false;
    std::optional<bool> borderless;
    std::optional<UnblockCondition> unblock_condition;
};
struct Edit {
    static constexpr std::string_view SUBCOMMAND = "edit";
    std::filesystem::path file;
    std::optional<std::uint64_t> line_number;
    std::optional<Direction> direction;
    bool floating = false;
    bool in_place = false;
    bool close_replaced_pane = false;
    std::optional<std::filesystem::path> cwd;
    std::optional<std::string> x;
    std::optional<std::string> y;
    std::optional<std::string> width;
    std::optional<std::string> height;
    std::optional<bool> pinned;
    std::optional<bool> borderless;
    bool near_current_pane = false;
    std::optional<std::uint64_t> tab_id;
};
struct SwitchMode {
    static constexpr std::string_view SUBCOMMAND = "switch-mode";
    InputMode input_mode;
};
struct TogglePaneEmbedOrFloating {
    static constexpr std::string_view SUBCOMMAND = "toggle-pane-embed-or-floating";
    std::optional<std::string> pane_id;
};
struct ToggleFloatingPanes {
    static constexpr std::string_view SUBCOMMAND = "toggle-floating-panes";
    std::optional<std::uint64_t> tab_id;
};
struct ShowFloatingPanes {
    static constexpr std::string_view SUBCOMMAND = "show-floating-panes";
    std::optional<std::uint64_t> tab_id;
};
struct HideFloatingPanes {
    static constexpr std::string_view SUBCOMMAND = "hide-floating-panes";
    std::optional<std::uint64_t> tab_id;
};
struct AreFloatingPanesVisible {
    static constexpr std::string_view SUBCOMMAND = "are-floating-panes-visible";
    std::optional<std::uint64_t> tab_id;
};
struct ClosePane {
    static constexpr std::string_view SUBCOMMAND = "close-pane";
    std::optional<std::string> pane_id;
};
struct RenamePane {
    static constexpr std::string_view SUBCOMMAND = "rename-pane";
    std::string name;
    std::optional<std::string> pane_id;
};
struct UndoRenamePane {
    static constexpr std::string_view SUBCOMMAND = "undo-rename-pane";
    std::optional<std::string> pane_id;
};
struct GoToNextTab {
    static constexpr std::string_view SUBCOMMAND = "go-to-next-tab";
};
struct GoToPreviousTab {
    static constexpr std::string_view SUBCOMMAND = "go-to-previous-tab";
};
struct CloseTab {
    static constexpr std::string_view SUBCOMMAND = "close-tab";
    std::optional<std::uint64_t> tab_id;
    std::optional<std::string> expected_name;
    std::optional<std::string> expected_session_incarnation;
    std::optional<std::string> expected_tab_instance_id;
    bool gc_if_quiescent = false;
};
struct GoToTab {
    static constexpr std::string_view SUBCOMMAND = "go-to-tab";
    std::uint32_t index = 0;
};
struct GoToTabName {
    static constexpr std::string_view SUBCOMMAND = "go-to-tab-name";
    std::string name;
    bool create = false;
};
struct RenameTab {
    static constexpr std::string_view SUBCOMMAND = "rename-tab";
    std::string name;
    std::optional<std::uint64_t> tab_id;
};
struct UndoRenameTab {
    static constexpr std::string_view SUBCOMMAND = "undo-rename-tab";
    std::optional<std::uint64_t> tab_id;
};
struct GoToTabById {
    static constexpr std::string_view SUBCOMMAND = "go-to-tab-by-id";
    std::uint64_t id = 0;
};
struct CloseTabById {
    static constexpr std::string_view SUBCOMMAND = "close-tab-by-id";
    std::uint64_t id = 0;
};
struct RenameTabById {
    static constexpr std::string_view SUBCOMMAND = "rename-tab-by-id";
    std::uint64_t id = 0;
    std::string name;
};
struct NewTab {
    static constexpr std::string_view SUBCOMMAND = "new-tab";
    std::optional<std::filesystem::path> layout;
    std::optional<std::string> layout_string;
    std::optional<std::filesystem::path> layout_dir;
    std::optional<std::string> name;
    std::optional<std::filesystem::path> cwd;
    bool after_base = false;
    bool no_focus = false;
    std::vector<std::string> initial_command;
    std::optional<std::string> initial_plugin;
    bool close_on_exit = false;
    bool start_suspended = false;
    bool block_until_exit_success = false;
    bool block_until_exit_failure = false;
    bool block_until_exit = false;
};
struct MoveTab {
    static constexpr std::string_view SUBCOMMAND = "move-tab";
    Direction direction;
    std::optional<std::uint64_t> tab_id;
};
struct PreviousSwapLayout {
    static constexpr std::string_view SUBCOMMAND = "previous-swap-layout";
    std::optional<std::uint64_t> tab_id;
};
struct NextSwapLayout {
    static constexpr std::string_view SUBCOMMAND = "next-swap-layout";
    std::optional<std::uint64_t> tab_id;
};
struct OverrideLayout {
    static constexpr std::string_view SUBCOMMAND = "override-layout";
    std::optional<std::filesystem::path> layout;
    std::optional<std::string> layout_string;
    std::optional<std::filesystem::path> layout_dir;
    bool retain_existing_terminal_panes = false;
    bool retain_existing_plugin_panes = false;
    bool apply_only_to_active_tab = false;
    std::optional<std::string> template_adoption_id;
    std::optional<std::string> expected_template_generation;
    bool template_status = false;
};
struct QueryTabNames {
    static constexpr std::string_view SUBCOMMAND = "query-tab-names";
};
struct StartOrReloadPlugin {
    static constexpr std::string_view SUBCOMMAND = "start-or-reload-plugin";
    std::string url;
    std::optional<std::map<std::string, std::string>> configuration;
};
struct LaunchOrFocusPlugin {
    static constexpr std::string_view SUBCOMMAND = "launch-or-focus-plugin";
    bool floating = false;
    bool in_place = false;
    bool close_replaced_pane = false;
    bool move_to_focused_tab = false;
    std::string url;
    std::optional<std::map<std::string, std::string>> configuration;
    bool skip_plugin_cache = false;
    std::optional<std::uint64_t> tab_id;
};
struct LaunchPlugin {
    static constexpr std::string_view SUBCOMMAND = "launch-plugin";
    bool floating = false;
    bool in_place = false;
    bool close_replaced_pane = false;
    std::string url;
    std::optional<std::map<std::string, std::string>> configuration;
    bool skip_plugin_cache = false;
    std::optional<std::uint64_t> tab_id;
};
struct RenameSession {
    static constexpr std::string_view SUBCOMMAND = "rename-session";
    std::string name;
};
struct Pipe {
    static constexpr std::string_view SUBCOMMAND = "pipe";
    std::optional<std::string> name;
    std::optional<std::string> payload;
    std::optional<std::map<std::string, std::string>> args;
    std::optional<std::string> plugin;
    std::optional<std::map<std::string, std::string>> plugin_configuration;
    bool force_launch_plugin = false;
    bool skip_plugin_cache = false;
    std::optional<bool> floating_plugin;
    std::optional<bool> in_place_plugin;
    std::optional<std::filesystem::path> plugin_cwd;
    std::optional<std::string> plugin_title;
};
struct ListClients {
    static constexpr std::string_view SUBCOMMAND = "list-clients";
};
struct ListPanes {
    static constexpr std::string_view SUBCOMMAND = "list-panes";
    bool tab = false;
    bool command = false;
    bool state = false;
    bool geometry = false;
    bool all = false;
    bool json = false;
};
struct ListTabs {
    static constexpr std::string_view SUBCOMMAND = "list-tabs";
    bool state = false;
    bool dimensions = false;
    bool panes = false;
    bool layout = false;
    bool all = false;
    bool json = false;
};
struct CurrentTabInfo {
    static constexpr std::string_view SUBCOMMAND = "current-tab-info";
    bool json = false;
};
struct TogglePanePinned {
    static constexpr std::string_view SUBCOMMAND = "toggle-pane-pinned";
    std::optional<std::string> pane_id;
};
struct StackPanes {
    static constexpr std::string_view SUBCOMMAND = "stack-panes";
    std::vector<std::string> pane_ids;
};
struct ChangeFloatingPaneCoordinates {
    static constexpr std::string_view SUBCOMMAND = "change-floating-pane-coordinates";
    std::string pane_id;
    std::optional<std::string> x;
    std::optional<std::string> y;
    std::optional<std::string> width;
    std::optional<std::string> height;
    std::optional<bool> pinned;
    std::optional<bool> borderless;
};
struct TogglePaneBorderless {
    static constexpr std::string_view SUBCOMMAND = "toggle-pane-borderless";
    std::string pane_id;
};
struct SetPaneBorderless {
    static constexpr std::string_view SUBCOMMAND = "set-pane-borderless";
    std::string pane_id;
    bool borderless = false;
};
struct Detach {
    static constexpr std::string_view SUBCOMMAND = "detach";
};
struct SetDarkTheme {
    static constexpr std::string_view SUBCOMMAND = "set-dark-theme";
};
struct SetLightTheme {
    static constexpr std::string_view SUBCOMMAND = "set-light-theme";
};
struct ToggleTheme {
    static constexpr std::string_view SUBCOMMAND = "toggle-theme";
};
struct SwitchSession {
    static constexpr std::string_view SUBCOMMAND = "switch-session";
    std::string name;
    std::optional<std::uint64_t> tab_position;
    std::optional<std::string> pane_id;
    std::optional<std::filesystem::path> layout;
    std::optional<std::string> layout_string;
    std::optional<std::filesystem::path> layout_dir;
    std::optional<std::filesystem::path> cwd;
};
struct SetPaneColor {
    static constexpr std::string_view SUBCOMMAND = "set-pane-color";
    std::optional<std::string> pane_id;
    std::optional<std::string> fg;
    std::optional<std::string> bg;
    bool reset = false;
};
struct PanelsNext {
    static constexpr std::string_view SUBCOMMAND = "panels-next";
};
struct PanelsPrevious {
    static constexpr std::string_view SUBCOMMAND = "panels-previous";
};
struct PanelsSetScope {
    static constexpr std::string_view SUBCOMMAND = "panels-set-scope";
    PanelScopeKind scope;
};

}  // namespace cli

using CliActionVariant = std::variant<
    cli::Write,
    cli::WriteChars,
    cli::Paste,
    cli::SendKeys,
    cli::Resize,
    cli::FocusNextPane,
    cli::FocusPreviousPane,
    cli::FocusPaneId,
    cli::MoveFocus,
    cli::MoveFocusOrTab,
    cli::MovePane,
    cli::MovePaneBackwards,
    cli::Clear,
    cli::DumpScreen,
    cli::DumpLayout,
    cli::SaveSession,
    cli::DoctorRoutes,
    cli::EditScrollback,
    cli::ScrollUp,
    cli::ScrollDown,
    cli::ScrollToBottom,
    cli::ScrollToTop,
    cli::PageScrollUp,
    cli::PageScrollDown,
    cli::HalfPageScrollUp,
    cli::HalfPageScrollDown,
    cli::ToggleFullscreen,
    cli::TogglePaneFrames,
    cli::ToggleActiveSyncTab,
    cli::NewPane,
    cli::Edit,
    cli::SwitchMode,
    cli::TogglePaneEmbedOrFloating,
    cli::ToggleFloatingPanes,
    cli::ShowFloatingPanes,
    cli::HideFloatingPanes,
    cli::AreFloatingPanesVisible,
    cli::ClosePane,
    cli::RenamePane,
    cli::UndoRenamePane,
    cli::GoToNextTab,
    cli::GoToPreviousTab,
    cli::CloseTab,
    cli::GoToTab,
    cli::GoToTabName,
    cli::RenameTab,
    cli::UndoRenameTab,
    cli::GoToTabById,
    cli::CloseTabById,
    cli::RenameTabById,
    cli::NewTab,
    cli::MoveTab,
    cli::PreviousSwapLayout,
    cli::NextSwapLayout,
    cli::OverrideLayout,
    cli::QueryTabNames,
    cli::StartOrReloadPlugin,
    cli::LaunchOrFocusPlugin,
    cli::LaunchPlugin,
    cli::RenameSession,
    cli::Pipe,
    cli::ListClients,
    cli::ListPanes,
    cli::ListTabs,
    cli::CurrentTabInfo,
    cli::TogglePanePinned,
    cli::StackPanes,
    cli::ChangeFloatingPaneCoordinates,
    cli::TogglePaneBorderless,
    cli::SetPaneBorderless,
    cli::Detach,
    cli::SetDarkTheme,
    cli::SetLightTheme,
    cli::ToggleTheme,
    cli::SwitchSession,
    cli::SetPaneColor,
    cli::PanelsNext,
    cli::PanelsPrevious,
    cli::PanelsSetScope>;

struct CliAction {
    CliActionVariant value;
};

// The actions one subcommand sends to the session, in order, or the one text
// that ends the conversion. Reads the process's folder and environment.
Result<std::vector<Action>, std::string> actions_from_cli(CliAction cli_action,
                                                          std::optional<Config> config);

}  // namespace korrin
