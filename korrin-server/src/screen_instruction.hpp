// Every message the screen thread obeys, one record per kind, each owning its
// payload. Other threads change tabs, panes and clients only by sending one.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "boxed_variant.hpp"
#include "client_to_server_msg.hpp"
#include "data/command_or_plugin.hpp"
#include "data/event.hpp"
#include "data/input_mode.hpp"
#include "data/keys.hpp"
#include "data/layout_info.hpp"
#include "data/mode_info.hpp"
#include "data/pane_info.hpp"
#include "data/permissions.hpp"
#include "data/plugin_names.hpp"
#include "data/session_info.hpp"
#include "input/command.hpp"
#include "input/layout.hpp"
#include "input/mouse.hpp"
#include "instruction_payloads.hpp"
#include "layout_transaction_types.hpp"
#include "notification_end.hpp"
#include "pane_size.hpp"
#include "position.hpp"

namespace korrin {

// A plugin's permission request as the screen shows it.
using PluginPermission = std::vector<PermissionType>;

namespace screen_instr {
    struct PtyBytes {
        std::uint32_t terminal_id = 0;
        Bytes bytes;
    };
    struct PluginBytes {
        std::shared_ptr<std::vector<PluginRenderAsset>> assets;
    };
    struct Render {
    };
    struct LayoutMaintenanceWake {
    };
    struct RenderToClients {
    };
    struct NewPane {
        PaneId pane_id;
        std::optional<std::string> text;
        std::optional<RunCommand> run_command;
        std::optional<Run> run;
        NewPanePlacement new_pane_placement;
        bool flag_1 = false;
        ClientTabIndexOrPaneId client_tab_index_or_pane_id;
        std::optional<NotificationEnd> completion;
        bool flag_2 = false;
    };
    struct OpenInPlaceEditor {
        PaneId pane_id;
        ClientTabIndexOrPaneId client_tab_index_or_pane_id;
    };
    struct TogglePaneEmbedOrFloating {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct ToggleFloatingPanes {
        ClientId client_id = 0;
        std::optional<TerminalAction> terminal_action;
        std::optional<NotificationEnd> completion;
    };
    struct ShowFloatingPanes {
        ClientId client_id = 0;
        std::optional<std::uint64_t> tab_id;
        std::optional<NotificationEnd> completion;
    };
    struct HideFloatingPanes {
        ClientId client_id = 0;
        std::optional<std::uint64_t> tab_id;
        std::optional<NotificationEnd> completion;
    };
    struct AreFloatingPanesVisible {
        ClientId client_id = 0;
        std::optional<std::uint64_t> tab_id;
        std::optional<NotificationEnd> completion;
    };
    struct WriteCharacter {
        std::optional<KeyWithModifier> key_with_modifier;
        Bytes bytes;
        bool flag = false;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct Resize {
        ClientId client_id = 0;
        ResizeStrategy resize_strategy;
        std::optional<NotificationEnd> completion;
    };
    struct SwitchFocus {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct FocusNextPane {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct FocusPreviousPane {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct MoveFocusLeft {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct MoveFocusLeftOrPreviousTab {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct MoveFocusDown {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct MoveFocusUp {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct MoveFocusRight {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct MoveFocusRightOrNextTab {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct MovePane {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct MovePaneBackwards {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct MovePaneUp {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct MovePaneDown {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct MovePaneRight {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct MovePaneLeft {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct Exit {
    };
    struct ClearScreen {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct DumpScreen {
        std::optional<std::filesystem::path> path;
        ClientId client_id_1 = 0;
        bool flag_1 = false;
        std::optional<PaneId> pane_id;
        std::optional<NotificationEnd> completion;
        std::optional<ClientId> client_id_2;
        bool flag_2 = false;
        std::optional<DumpScreenTargetIdentity> target_identity;
    };
    struct CopyPaneScrollback {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct DumpLayout {
        std::optional<std::filesystem::path> path;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct SaveSession {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct DumpLayoutToPlugin {
        std::uint32_t plugin_id = 0;
        std::optional<std::size_t> tab_index;
        ReplySender<std::shared_ptr<DumpSessionLayoutResponse>> response_channel;
    };
    struct GetFocusedPaneInfo {
        ClientId client_id = 0;
        ReplySender<Result<PaneId, std::string>> response_channel;
    };
    struct GetPaneInfo {
        PaneId pane_id;
        ReplySender<std::optional<PaneInfo>> response_channel;
    };
    struct GetTabInfo {
        std::uint64_t tab_id = 0;
        ReplySender<std::optional<TabInfo>> response_channel;
    };
    struct EditScrollback {
        ClientId client_id = 0;
        bool flag = false;
        std::optional<NotificationEnd> completion;
    };
    struct GetPaneScrollback {
        PaneId pane_id;
        ClientId client_id = 0;
        bool get_full_scrollback = false;
        ReplySender<std::shared_ptr<PaneScrollbackResponse>> response_channel;
    };
    struct ScrollUp {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct ScrollUpAt {
        Position position;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct ScrollDown {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct ScrollDownAt {
        Position position;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct ScrollToBottom {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct ScrollToTop {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct PageScrollUp {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct PageScrollDown {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct HalfPageScrollUp {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct HalfPageScrollDown {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct ClearScroll {
        ClientId client_id = 0;
    };
    struct CloseFocusedPane {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct ToggleActiveTerminalFullscreen {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct TogglePaneFrames {
        std::optional<NotificationEnd> completion;
    };
    struct SetSelectable {
        PaneId pane_id;
        bool flag = false;
    };
    struct ShowPluginCursor {
        std::uint32_t plugin_id = 0;
        ClientId client_id = 0;
        std::optional<std::pair<std::size_t, std::size_t>> coordinates;
    };
    struct ClosePane {
        PaneId pane_id;
        std::optional<ClientId> client_id;
        std::optional<NotificationEnd> completion;
        std::optional<std::int32_t> exit_status;
    };
    struct HoldPane {
        PaneId pane_id;
        std::optional<std::int32_t> exit_status;
        RunCommand run_command;
    };
    struct UpdatePaneName {
        Bytes name;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct UndoRenamePane {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct NewTab {
        std::optional<std::filesystem::path> cwd;
        std::optional<TerminalAction> default_shell;
        std::optional<TiledPaneLayout> tiled_layout;
        std::vector<FloatingPaneLayout> floating_layouts;
        std::optional<std::string> tab_name;
        SwapLayouts swap_layouts;
        std::optional<std::vector<CommandOrPlugin>> initial_panes;
        bool block_on_first_terminal = false;
        bool should_change_focus_to_new_tab = false;
        TabPlacement tab_placement;
        std::pair<ClientId, bool> client_id_and_is_web_client;
        std::optional<NotificationEnd> completion;
    };
    struct ApplyLayout {
        TiledPaneLayout tiled_layout;
        std::vector<FloatingPaneLayout> floating_layouts;
        std::vector<std::pair<std::uint32_t, std::optional<RunCommand>>> new_terminal_ids;
        std::vector<std::pair<std::uint32_t, std::optional<RunCommand>>> new_floating_terminal_ids;
        PluginIdsByRun plugin_ids;
        std::uint64_t transaction_id = 0;
        bool should_change_focus_to_new_tab = false;
        std::pair<ClientId, bool> client_id_and_is_web_client;
        std::optional<NotificationEnd> completion;
        std::optional<std::pair<std::uint32_t, NotificationEnd>> blocking_terminal;
        std::shared_ptr<const DurableTabLayoutGeneration> layout_generation;
        std::size_t tab_index = 0;
    };
    struct LayoutPreparationFailed {
        std::uint64_t transaction_id = 0;
        std::optional<std::size_t> tab_id;
        std::optional<NotificationEnd> completion_tx;
        std::shared_ptr<const DurableTabLayoutGeneration> layout_generation;
        std::string message;
        LayoutPreparationCleanup cleanup;
    };
    struct SwitchTabNext {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct SwitchTabPrev {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct ToggleActiveSyncTab {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct CloseTab {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct GoToTab {
        std::uint32_t tab_position = 0;
        std::optional<ClientId> client_id;
        std::optional<NotificationEnd> completion;
    };
    struct GoToTabName {
        std::string tab_name;
        std::optional<TerminalAction> terminal_action;
        bool create = false;
        std::optional<ClientId> client_id;
        std::optional<NotificationEnd> completion;
    };
    struct ToggleTab {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct UpdateTabName {
        Bytes name;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct UndoRenameTab {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct MoveTabLeft {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct MoveTabRight {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct GoToTabWithId {
        std::uint64_t tab_id = 0;
        std::optional<ClientId> client_id;
        std::optional<NotificationEnd> completion;
    };
    struct CloseTabWithId {
        std::uint64_t tab_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct CloseTabWithIdIfName {
        std::uint64_t tab_id = 0;
        std::string expected_tab_name;
        std::string expected_session_incarnation;
        std::string expected_tab_instance_id;
        std::optional<NotificationEnd> completion;
    };
    struct CloseTabWithIdIfNameIfQuiescent {
        std::uint64_t tab_id = 0;
        std::string expected_tab_name;
        std::string expected_session_incarnation;
        std::string expected_tab_instance_id;
        std::optional<NotificationEnd> completion;
    };
    struct RenameTabWithId {
        std::uint64_t tab_id = 0;
        Bytes name;
        std::optional<NotificationEnd> completion;
    };
    struct BreakPanesToTabWithId {
        std::vector<PaneId> pane_ids;
        std::uint64_t tab_id = 0;
        bool should_change_focus_to_target_tab = false;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion_tx;
    };
    struct TerminalResize {
        Size size;
    };
    struct RecomputeTabSize {
        ClientId client_id = 0;
        Size size;
    };
    struct TerminalPixelDimensions {
        PixelDimensions pixel_dimensions;
    };
    struct TerminalBackgroundColor {
        std::string color;
    };
    struct TerminalForegroundColor {
        std::string color;
    };
    struct TerminalColorRegisters {
        std::vector<ColorRegister> color_registers;
    };
    struct ForwardHostQuery {
        PaneId pane_id;
        std::shared_ptr<HostQuery> query;
    };
    struct ForwardedReplyFromHost {
        std::uint32_t token = 0;
        Bytes reply_bytes;
    };
    struct ResumePaneAfterForward {
        PaneId pane_id;
        Bytes reply_bytes;
    };
    struct HostTerminalThemeChanged {
        HostTerminalThemeMode host_terminal_theme_mode;
    };
    struct SetDarkTheme {
        std::optional<NotificationEnd> completion;
    };
    struct SetLightTheme {
        std::optional<NotificationEnd> completion;
    };
    struct ToggleTheme {
        std::optional<NotificationEnd> completion;
    };
    struct ChangeMode {
        InputMode input_mode_1;
        std::optional<InputMode> input_mode_2;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct ChangeModeForAllClients {
        InputMode input_mode_1;
        std::optional<InputMode> input_mode_2;
        std::optional<NotificationEnd> completion;
    };
    struct MouseEvent {
        korrin::MouseEvent mouse_event;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct Copy {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct AddClient {
        ClientId client_id = 0;
        bool is_web_client = false;
        Size size;
        std::optional<std::size_t> tab_index;
        std::optional<std::pair<std::uint32_t, bool>> pane_to_focus;
    };
    struct RegisterClientIdentity {
        ClientId client_id = 0;
        std::optional<std::string> identity;
    };
    struct RemoveClient {
        ClientId client_id = 0;
    };
    struct UpdateSearch {
        Bytes search;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct SearchDown {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct SearchUp {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct SearchToggleCaseSensitivity {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct SearchToggleWholeWord {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct SearchToggleWrap {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct AddRedPaneFrameColorOverride {
        std::vector<PaneId> pane_ids;
        std::optional<std::string> text;
    };
    struct ClearPaneFrameColorOverride {
        std::vector<PaneId> pane_ids;
    };
    struct SetTabBellFlash {
        std::uint64_t tab_id = 0;
        bool flag = false;
    };
    struct PreviousSwapLayout {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct NextSwapLayout {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct OverrideLayout {
        std::optional<std::filesystem::path> cwd;
        std::optional<TerminalAction> default_shell;
        std::vector<TabLayoutInfo> tab_layouts;
        std::optional<std::string> template_adoption;
        bool retain_existing_terminal_panes = false;
        bool retain_existing_plugin_panes = false;
        bool apply_only_to_active_tab = false;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct OverrideLayoutComplete {
        std::vector<TabOverrideResult> results;
        bool retain_existing_terminal_panes = false;
        bool retain_existing_plugin_panes = false;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
        std::shared_ptr<const DurableTabLayoutGeneration> layout_generation;
        std::uint64_t transaction_id = 0;
    };
    struct QueryTabNames {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct NewTiledPluginPane {
        RunPluginOrAlias run_plugin_or_alias;
        std::optional<std::string> text;
        bool flag = false;
        std::optional<std::filesystem::path> path;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
        std::optional<std::size_t> tab_index;
    };
    struct NewFloatingPluginPane {
        RunPluginOrAlias run_plugin_or_alias;
        std::optional<std::string> text;
        bool flag = false;
        std::optional<std::filesystem::path> path;
        std::optional<FloatingPaneCoordinates> floating_pane_coordinates;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
        std::optional<std::size_t> tab_index;
    };
    struct NewInPlacePluginPane {
        RunPluginOrAlias run_plugin_or_alias;
        std::optional<std::string> text;
        PaneId pane_id;
        bool flag_1 = false;
        bool flag_2 = false;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
        std::optional<std::size_t> tab_index;
    };
    struct StartOrReloadPluginPane {
        RunPluginOrAlias run_plugin_or_alias;
        std::optional<std::string> text;
        std::optional<NotificationEnd> completion;
    };
    struct AddPlugin {
        std::optional<bool> flag_1;
        bool flag_2 = false;
        bool flag_3 = false;
        RunPluginOrAlias run_plugin_or_alias;
        std::optional<std::string> text;
        std::optional<std::size_t> tab_index;
        std::uint32_t plugin_id = 0;
        std::optional<PaneId> pane_id;
        std::optional<std::filesystem::path> path;
        bool flag_4 = false;
        std::optional<FloatingPaneCoordinates> floating_pane_coordinates;
        std::optional<bool> flag_5;
        std::optional<ClientId> client_id;
        std::optional<NotificationEnd> completion;
    };
    struct UpdatePluginLoadingStage {
        std::uint32_t plugin_id = 0;
        std::shared_ptr<LoadingIndication> loading_indication;
    };
    struct InvalidateChromePluginState {
        std::uint32_t plugin_id = 0;
    };
    struct StartPluginLoadingIndication {
        std::uint32_t plugin_id = 0;
        std::shared_ptr<LoadingIndication> loading_indication;
    };
    struct ProgressPluginLoadingOffset {
        std::uint32_t plugin_id = 0;
    };
    struct RequestStateUpdateForPlugins {
    };
    struct LaunchOrFocusPlugin {
        RunPluginOrAlias run_plugin_or_alias;
        bool flag_1 = false;
        bool flag_2 = false;
        bool flag_3 = false;
        bool flag_4 = false;
        std::optional<PaneId> pane_id;
        bool flag_5 = false;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
        std::optional<std::size_t> tab_index;
    };
    struct LaunchPlugin {
        RunPluginOrAlias run_plugin_or_alias;
        bool flag_1 = false;
        bool flag_2 = false;
        bool flag_3 = false;
        std::optional<PaneId> pane_id;
        bool flag_4 = false;
        std::optional<std::filesystem::path> path;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
        std::optional<std::size_t> tab_index;
    };
    struct SuppressPane {
        PaneId pane_id;
        ClientId client_id = 0;
    };
    struct UnsuppressPane {
        PaneId pane_id;
        bool flag = false;
    };
    struct UnsuppressOrExpandPane {
        PaneId pane_id;
        bool flag = false;
    };
    struct FocusPaneWithId {
        PaneId pane_id;
        bool flag_1 = false;
        bool flag_2 = false;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct RenamePane {
        PaneId pane_id;
        Bytes name;
        std::optional<NotificationEnd> completion;
    };
    struct RenameActivePane {
        Bytes name;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct RenameTab {
        std::uint64_t tab_position = 0;
        Bytes name;
        std::optional<NotificationEnd> completion;
    };
    struct RequestPluginPermissions {
        std::uint32_t plugin_id = 0;
        PluginPermission plugin_permission;
    };
    struct BreakPane {
        std::optional<TerminalAction> terminal_action;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct BreakPaneRight {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct BreakPaneLeft {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct UpdateSessionInfos {
        std::map<std::string, SessionInfo> session_infos;
        std::map<std::string, std::chrono::milliseconds> resurrectable_sessions;
    };
    struct CompleteWorkspaceProjection {
        std::shared_ptr<WorkspaceProjectionReady> ready;
        ReplySender<bool> reply;
    };
    struct CancelWorkspaceProjection {
        std::string request_id;
        std::uint32_t plugin_id = 0;
        ClientId client_id = 0;
    };
    struct PrepareWorkspaceProjection {
        std::uint32_t plugin_id = 0;
        ClientId client_id = 0;
        std::string request_id;
        std::string guest;
        std::optional<std::size_t> tab;
        std::optional<std::string> pipe_id;
        std::optional<ClientId> pipe_client;
        ReplySender<Result<PaneId, std::string>> reply;
    };
    struct ReplacePane {
        PaneId pane_id;
        std::optional<RunCommand> run_command;
        std::optional<std::string> text;
        std::optional<Run> run;
        bool flag = false;
        ClientTabIndexOrPaneId client_tab_index_or_pane_id;
        std::optional<NotificationEnd> completion;
    };
    struct SerializeLayoutForResurrection {
    };
    struct RenameSession {
        std::string session_name;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct ListClientsMetadata {
        std::optional<std::filesystem::path> path;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct ListClients {
        std::optional<std::filesystem::path> default_shell;
        ReplySender<std::shared_ptr<const SessionLayoutMetadata>> response_channel;
    };
    struct ListPanes {
        bool show_all = false;
        ReplySender<std::shared_ptr<std::vector<PaneListEntry>>> response_channel;
    };
    struct ListTabs {
        ClientId client_id = 0;
        ReplySender<std::shared_ptr<ListTabsResponse>> response_channel;
    };
    struct GetCurrentTabInfo {
        ClientId client_id = 0;
        ReplySender<std::optional<TabInfo>> response_channel;
    };
    struct Reconfigure {
        std::shared_ptr<ReconfigureParams> params;
    };
    struct RerunCommandPane {
        std::uint32_t terminal_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct ResizePaneWithId {
        ResizeStrategy resize_strategy;
        PaneId pane_id;
    };
    struct EditScrollbackForPaneWithId {
        PaneId pane_id;
        std::optional<NotificationEnd> completion;
    };
    struct WriteToPaneId {
        Bytes bytes;
        PaneId pane_id;
        std::optional<NotificationEnd> completion;
    };
    struct Paste {
        Bytes bytes;
        std::optional<PaneId> pane_id;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct SetPaneColor {
        PaneId pane_id;
        std::optional<std::string> text_1;
        std::optional<std::string> text_2;
        std::optional<NotificationEnd> completion;
    };
    struct WriteKeyToPaneId {
        std::optional<KeyWithModifier> key_with_modifier;
        Bytes bytes;
        bool flag = false;
        PaneId pane_id;
        std::optional<NotificationEnd> completion;
    };
    struct CopyTextToClipboard {
        std::string text;
        std::uint32_t plugin_id = 0;
    };
    struct MovePaneWithPaneId {
        PaneId pane_id;
    };
    struct MovePaneWithPaneIdInDirection {
        PaneId pane_id;
        Direction direction;
    };
    struct ClearScreenForPaneId {
        PaneId pane_id;
    };
    struct ScrollUpInPaneId {
        PaneId pane_id;
    };
    struct ScrollDownInPaneId {
        PaneId pane_id;
    };
    struct MouseScrollUpInPaneId {
        PaneId pane_id;
        Position position;
        std::uint64_t value = 0;
        ClientId client_id = 0;
    };
    struct MouseScrollDownInPaneId {
        PaneId pane_id;
        Position position;
        std::uint64_t value = 0;
        ClientId client_id = 0;
    };
    struct ScrollToTopInPaneId {
        PaneId pane_id;
    };
    struct ScrollToBottomInPaneId {
        PaneId pane_id;
    };
    struct PageScrollUpInPaneId {
        PaneId pane_id;
    };
    struct PageScrollDownInPaneId {
        PaneId pane_id;
    };
    struct TogglePaneIdFullscreen {
        PaneId pane_id;
    };
    struct TogglePaneEmbedOrEjectForPaneId {
        PaneId pane_id;
    };
    struct CloseTabWithIndex {
        std::size_t tab_position = 0;
    };
    struct BreakPanesToNewTab {
        std::vector<PaneId> pane_ids;
        std::optional<TerminalAction> default_shell;
        bool should_change_focus_to_new_tab = false;
        std::optional<std::string> new_tab_name;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion_tx;
    };
    struct BreakPanesToTabWithIndex {
        std::vector<PaneId> pane_ids;
        std::size_t tab_index = 0;
        bool should_change_focus_to_new_tab = false;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion_tx;
    };
    struct ListClientsToPlugin {
        std::uint32_t plugin_id = 0;
        ClientId client_id = 0;
    };
    struct TogglePanePinned {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct SetFloatingPanePinned {
        PaneId pane_id;
        bool flag = false;
    };
    struct StackPanes {
        std::vector<PaneId> pane_ids;
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct ChangeFloatingPanesCoordinates {
        std::vector<std::pair<PaneId, FloatingPaneCoordinates>> coordinates;
        std::optional<NotificationEnd> completion;
    };
    struct TogglePaneBorderless {
        PaneId pane_id;
        std::optional<NotificationEnd> completion;
    };
    struct SetPaneBorderless {
        PaneId pane_id;
        bool flag = false;
        std::optional<NotificationEnd> completion;
    };
    struct AddHighlightPaneFrameColorOverride {
        std::vector<PaneId> pane_ids;
        std::optional<std::string> text;
    };
    struct GroupAndUngroupPanes {
        std::vector<PaneId> pane_ids_1;
        std::vector<PaneId> pane_ids_2;
        bool flag = false;
        ClientId client_id = 0;
    };
    struct HighlightAndUnhighlightPanes {
        std::vector<PaneId> pane_ids_1;
        std::vector<PaneId> pane_ids_2;
        ClientId client_id = 0;
    };
    struct FloatMultiplePanes {
        std::vector<PaneId> pane_ids;
        ClientId client_id = 0;
    };
    struct EmbedMultiplePanes {
        std::vector<PaneId> pane_ids;
        ClientId client_id = 0;
    };
    struct TogglePaneInGroup {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct ToggleGroupMarking {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct SessionSharingStatusChange {
        bool sharing_on = false;
    };
    struct SetMouseSelectionSupport {
        PaneId pane_id;
        bool flag = false;
    };
    struct InterceptKeyPresses {
        std::uint32_t plugin_id = 0;
        ClientId client_id = 0;
    };
    struct ClearKeyPressesIntercepts {
        ClientId client_id = 0;
    };
    struct ReplacePaneWithExistingPane {
        PaneId pane_id_1;
        PaneId pane_id_2;
        bool flag = false;
        std::optional<NotificationEnd> completion;
    };
    struct AddWatcherClient {
        ClientId client_id = 0;
        Size size;
    };
    struct RemoveWatcherClient {
        ClientId client_id = 0;
    };
    struct SetFollowedClient {
        ClientId client_id = 0;
    };
    struct WatcherTerminalResize {
        ClientId client_id = 0;
        Size size;
    };
    struct ClearMouseHelpText {
        ClientId client_id = 0;
    };
    struct UpdateAvailableLayouts {
        std::vector<LayoutInfo> layouts;
        std::vector<LayoutWithError> layouts_with_errors;
    };
    struct SetPluginRegexHighlights {
        PaneId pane_id;
        std::uint32_t plugin_id = 0;
        std::shared_ptr<std::vector<RegexHighlight>> highlights;
    };
    struct ClearPluginHighlights {
        PaneId pane_id;
        std::uint32_t plugin_id = 0;
    };
    struct ClearAllPluginHighlights {
        std::uint32_t plugin_id = 0;
    };
    struct SubscribeToPaneRenders {
        ClientId client_id = 0;
        std::vector<PaneId> pane_ids;
        std::optional<std::size_t> scrollback;
        bool ansi = false;
    };
    struct NotifyPaneClosedToSubscribers {
        PaneId pane_id;
    };
    struct DesktopNotificationResponse {
        Bytes bytes;
        ClientId client_id = 0;
    };
    struct PluginSubscribedToAnsiPaneContents {
        bool flag = false;
    };
    struct UpdateBackgroundPluginSubscriptions {
        std::uint32_t plugin_id = 0;
        ClientId client_id = 0;
        std::set<EventType> event_types;
    };
    struct RegisterPluginProjectors {
        std::uint64_t transaction_id = 0;
        std::vector<PluginPaneId> bindings;
        ReplySender<Result<void, std::string>> ack;
    };
    struct BroadcastModeUpdate {
        ModeInfo mode_info;
        std::optional<ClientId> client_id;
    };
    struct ScrollUpWithPaneId {
        PaneId pane_id;
        std::optional<NotificationEnd> completion;
    };
    struct ScrollDownWithPaneId {
        PaneId pane_id;
        std::optional<NotificationEnd> completion;
    };
    struct ScrollToTopWithPaneId {
        PaneId pane_id;
        std::optional<NotificationEnd> completion;
    };
    struct ScrollToBottomWithPaneId {
        PaneId pane_id;
        std::optional<NotificationEnd> completion;
    };
    struct PageScrollUpWithPaneId {
        PaneId pane_id;
        std::optional<NotificationEnd> completion;
    };
    struct PageScrollDownWithPaneId {
        PaneId pane_id;
        std::optional<NotificationEnd> completion;
    };
    struct HalfPageScrollUpWithPaneId {
        PaneId pane_id;
        std::optional<NotificationEnd> completion;
    };
    struct HalfPageScrollDownWithPaneId {
        PaneId pane_id;
        std::optional<NotificationEnd> completion;
    };
    struct ResizeWithPaneId {
        PaneId pane_id;
        ResizeStrategy resize_strategy;
        std::optional<NotificationEnd> completion;
    };
    struct MovePaneWithPaneIdCli {
        PaneId pane_id;
        std::optional<Direction> direction;
        std::optional<NotificationEnd> completion;
    };
    struct MovePaneBackwardsWithPaneId {
        PaneId pane_id;
        std::optional<NotificationEnd> completion;
    };
    struct ClearScreenWithPaneId {
        PaneId pane_id;
        std::optional<NotificationEnd> completion;
    };
    struct EditScrollbackWithPaneId {
        PaneId pane_id;
        bool ansi = false;
        std::optional<NotificationEnd> completion;
    };
    struct ToggleFullscreenWithPaneId {
        PaneId pane_id;
        std::optional<NotificationEnd> completion;
    };
    struct TogglePaneEmbedOrFloatingWithPaneId {
        PaneId pane_id;
        std::optional<NotificationEnd> completion;
    };
    struct CloseFocusWithPaneId {
        PaneId pane_id;
        std::optional<NotificationEnd> completion;
    };
    struct RenamePaneWithPaneId {
        PaneId pane_id;
        Bytes name;
        std::optional<NotificationEnd> completion;
    };
    struct UndoRenamePaneWithPaneId {
        PaneId pane_id;
        std::optional<NotificationEnd> completion;
    };
    struct TogglePanePinnedWithPaneId {
        PaneId pane_id;
        std::optional<NotificationEnd> completion;
    };
    struct UndoRenameTabWithTabId {
        std::uint64_t tab_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct ToggleActiveSyncTabWithTabId {
        std::uint64_t tab_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct ToggleFloatingPanesWithTabId {
        std::uint64_t tab_id = 0;
        std::optional<TerminalAction> terminal_action;
        std::optional<NotificationEnd> completion;
    };
    struct PreviousSwapLayoutWithTabId {
        std::uint64_t tab_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct NextSwapLayoutWithTabId {
        std::uint64_t tab_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct MoveTabWithTabId {
        std::uint64_t tab_id = 0;
        Direction direction;
        std::optional<NotificationEnd> completion;
    };
    struct PanelsNext {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct PanelsPrevious {
        ClientId client_id = 0;
        std::optional<NotificationEnd> completion;
    };
    struct PanelsSetScope {
        ClientId client_id = 0;
        PanelScopeKind panel_scope_kind;
        std::optional<NotificationEnd> completion;
    };


}  // namespace screen_instr

struct ScreenInstruction {
    // Hundreds of kinds: a boxed union keeps every file that passes
    // instructions along quick to compile.
    using Kind = BoxedVariant<
        screen_instr::PtyBytes,
        screen_instr::PluginBytes,
        screen_instr::Render,
        screen_instr::LayoutMaintenanceWake,
        screen_instr::RenderToClients,
        screen_instr::NewPane,
        screen_instr::OpenInPlaceEditor,
        screen_instr::TogglePaneEmbedOrFloating,
        screen_instr::ToggleFloatingPanes,
        screen_instr::ShowFloatingPanes,
        screen_instr::HideFloatingPanes,
        screen_instr::AreFloatingPanesVisible,
        screen_instr::WriteCharacter,
        screen_instr::Resize,
        screen_instr::SwitchFocus,
        screen_instr::FocusNextPane,
        screen_instr::FocusPreviousPane,
        screen_instr::MoveFocusLeft,
        screen_instr::MoveFocusLeftOrPreviousTab,
        screen_instr::MoveFocusDown,
        screen_instr::MoveFocusUp,
        screen_instr::MoveFocusRight,
        screen_instr::MoveFocusRightOrNextTab,
        screen_instr::MovePane,
        screen_instr::MovePaneBackwards,
        screen_instr::MovePaneUp,
        screen_instr::MovePaneDown,
        screen_instr::MovePaneRight,
        screen_instr::MovePaneLeft,
        screen_instr::Exit,
        screen_instr::ClearScreen,
        screen_instr::DumpScreen,
        screen_instr::CopyPaneScrollback,
        screen_instr::DumpLayout,
        screen_instr::SaveSession,
        screen_instr::DumpLayoutToPlugin,
        screen_instr::GetFocusedPaneInfo,
        screen_instr::GetPaneInfo,
        screen_instr::GetTabInfo,
        screen_instr::EditScrollback,
        screen_instr::GetPaneScrollback,
        screen_instr::ScrollUp,
        screen_instr::ScrollUpAt,
        screen_instr::ScrollDown,
        screen_instr::ScrollDownAt,
        screen_instr::ScrollToBottom,
        screen_instr::ScrollToTop,
        screen_instr::PageScrollUp,
        screen_instr::PageScrollDown,
        screen_instr::HalfPageScrollUp,
        screen_instr::HalfPageScrollDown,
        screen_instr::ClearScroll,
        screen_instr::CloseFocusedPane,
        screen_instr::ToggleActiveTerminalFullscreen,
        screen_instr::TogglePaneFrames,
        screen_instr::SetSelectable,
        screen_instr::ShowPluginCursor,
        screen_instr::ClosePane,
        screen_instr::HoldPane,
        screen_instr::UpdatePaneName,
        screen_instr::UndoRenamePane,
        screen_instr::NewTab,
        screen_instr::ApplyLayout,
        screen_instr::LayoutPreparationFailed,
        screen_instr::SwitchTabNext,
        screen_instr::SwitchTabPrev,
        screen_instr::ToggleActiveSyncTab,
        screen_instr::CloseTab,
        screen_instr::GoToTab,
        screen_instr::GoToTabName,
        screen_instr::ToggleTab,
        screen_instr::UpdateTabName,
        screen_instr::UndoRenameTab,
        screen_instr::MoveTabLeft,
        screen_instr::MoveTabRight,
        screen_instr::GoToTabWithId,
        screen_instr::CloseTabWithId,
        screen_instr::CloseTabWithIdIfName,
        screen_instr::CloseTabWithIdIfNameIfQuiescent,
        screen_instr::RenameTabWithId,
        screen_instr::BreakPanesToTabWithId,
        screen_instr::TerminalResize,
        screen_instr::RecomputeTabSize,
        screen_instr::TerminalPixelDimensions,
        screen_instr::TerminalBackgroundColor,
        screen_instr::TerminalForegroundColor,
        screen_instr::TerminalColorRegisters,
        screen_instr::ForwardHostQuery,
        screen_instr::ForwardedReplyFromHost,
        screen_instr::ResumePaneAfterForward,
        screen_instr::HostTerminalThemeChanged,
        screen_instr::SetDarkTheme,
        screen_instr::SetLightTheme,
        screen_instr::ToggleTheme,
        screen_instr::ChangeMode,
        screen_instr::ChangeModeForAllClients,
        screen_instr::MouseEvent,
        screen_instr::Copy,
        screen_instr::AddClient,
        screen_instr::RegisterClientIdentity,
        screen_instr::RemoveClient,
        screen_instr::UpdateSearch,
        screen_instr::SearchDown,
        screen_instr::SearchUp,
        screen_instr::SearchToggleCaseSensitivity,
        screen_instr::SearchToggleWholeWord,
        screen_instr::SearchToggleWrap,
        screen_instr::AddRedPaneFrameColorOverride,
        screen_instr::ClearPaneFrameColorOverride,
        screen_instr::SetTabBellFlash,
        screen_instr::PreviousSwapLayout,
        screen_instr::NextSwapLayout,
        screen_instr::OverrideLayout,
        screen_instr::OverrideLayoutComplete,
        screen_instr::QueryTabNames,
        screen_instr::NewTiledPluginPane,
        screen_instr::NewFloatingPluginPane,
        screen_instr::NewInPlacePluginPane,
        screen_instr::StartOrReloadPluginPane,
        screen_instr::AddPlugin,
        screen_instr::UpdatePluginLoadingStage,
        screen_instr::InvalidateChromePluginState,
        screen_instr::StartPluginLoadingIndication,
        screen_instr::ProgressPluginLoadingOffset,
        screen_instr::RequestStateUpdateForPlugins,
        screen_instr::LaunchOrFocusPlugin,
        screen_instr::LaunchPlugin,
        screen_instr::SuppressPane,
        screen_instr::UnsuppressPane,
        screen_instr::UnsuppressOrExpandPane,
        screen_instr::FocusPaneWithId,
        screen_instr::RenamePane,
        screen_instr::RenameActivePane,
        screen_instr::RenameTab,
        screen_instr::RequestPluginPermissions,
        screen_instr::BreakPane,
        screen_instr::BreakPaneRight,
        screen_instr::BreakPaneLeft,
        screen_instr::UpdateSessionInfos,
        screen_instr::CompleteWorkspaceProjection,
        screen_instr::CancelWorkspaceProjection,
        screen_instr::PrepareWorkspaceProjection,
        screen_instr::ReplacePane,
        screen_instr::SerializeLayoutForResurrection,
        screen_instr::RenameSession,
        screen_instr::ListClientsMetadata,
        screen_instr::ListClients,
        screen_instr::ListPanes,
        screen_instr::ListTabs,
        screen_instr::GetCurrentTabInfo,
        screen_instr::Reconfigure,
        screen_instr::RerunCommandPane,
        screen_instr::ResizePaneWithId,
        screen_instr::EditScrollbackForPaneWithId,
        screen_instr::WriteToPaneId,
        screen_instr::Paste,
        screen_instr::SetPaneColor,
        screen_instr::WriteKeyToPaneId,
        screen_instr::CopyTextToClipboard,
        screen_instr::MovePaneWithPaneId,
        screen_instr::MovePaneWithPaneIdInDirection,
        screen_instr::ClearScreenForPaneId,
        screen_instr::ScrollUpInPaneId,
        screen_instr::ScrollDownInPaneId,
        screen_instr::MouseScrollUpInPaneId,
        screen_instr::MouseScrollDownInPaneId,
        screen_instr::ScrollToTopInPaneId,
        screen_instr::ScrollToBottomInPaneId,
        screen_instr::PageScrollUpInPaneId,
        screen_instr::PageScrollDownInPaneId,
        screen_instr::TogglePaneIdFullscreen,
        screen_instr::TogglePaneEmbedOrEjectForPaneId,
        screen_instr::CloseTabWithIndex,
        screen_instr::BreakPanesToNewTab,
        screen_instr::BreakPanesToTabWithIndex,
        screen_instr::ListClientsToPlugin,
        screen_instr::TogglePanePinned,
        screen_instr::SetFloatingPanePinned,
        screen_instr::StackPanes,
        screen_instr::ChangeFloatingPanesCoordinates,
        screen_instr::TogglePaneBorderless,
        screen_instr::SetPaneBorderless,
        screen_instr::AddHighlightPaneFrameColorOverride,
        screen_instr::GroupAndUngroupPanes,
        screen_instr::HighlightAndUnhighlightPanes,
        screen_instr::FloatMultiplePanes,
        screen_instr::EmbedMultiplePanes,
        screen_instr::TogglePaneInGroup,
        screen_instr::ToggleGroupMarking,
        screen_instr::SessionSharingStatusChange,
        screen_instr::SetMouseSelectionSupport,
        screen_instr::InterceptKeyPresses,
        screen_instr::ClearKeyPressesIntercepts,
        screen_instr::ReplacePaneWithExistingPane,
        screen_instr::AddWatcherClient,
        screen_instr::RemoveWatcherClient,
        screen_instr::SetFollowedClient,
        screen_instr::WatcherTerminalResize,
        screen_instr::ClearMouseHelpText,
        screen_instr::UpdateAvailableLayouts,
        screen_instr::SetPluginRegexHighlights,
        screen_instr::ClearPluginHighlights,
        screen_instr::ClearAllPluginHighlights,
        screen_instr::SubscribeToPaneRenders,
        screen_instr::NotifyPaneClosedToSubscribers,
        screen_instr::DesktopNotificationResponse,
        screen_instr::PluginSubscribedToAnsiPaneContents,
        screen_instr::UpdateBackgroundPluginSubscriptions,
        screen_instr::RegisterPluginProjectors,
        screen_instr::BroadcastModeUpdate,
        screen_instr::ScrollUpWithPaneId,
        screen_instr::ScrollDownWithPaneId,
        screen_instr::ScrollToTopWithPaneId,
        screen_instr::ScrollToBottomWithPaneId,
        screen_instr::PageScrollUpWithPaneId,
        screen_instr::PageScrollDownWithPaneId,
        screen_instr::HalfPageScrollUpWithPaneId,
        screen_instr::HalfPageScrollDownWithPaneId,
        screen_instr::ResizeWithPaneId,
        screen_instr::MovePaneWithPaneIdCli,
        screen_instr::MovePaneBackwardsWithPaneId,
        screen_instr::ClearScreenWithPaneId,
        screen_instr::EditScrollbackWithPaneId,
        screen_instr::ToggleFullscreenWithPaneId,
        screen_instr::TogglePaneEmbedOrFloatingWithPaneId,
        screen_instr::CloseFocusWithPaneId,
        screen_instr::RenamePaneWithPaneId,
        screen_instr::UndoRenamePaneWithPaneId,
        screen_instr::TogglePanePinnedWithPaneId,
        screen_instr::UndoRenameTabWithTabId,
        screen_instr::ToggleActiveSyncTabWithTabId,
        screen_instr::ToggleFloatingPanesWithTabId,
        screen_instr::PreviousSwapLayoutWithTabId,
        screen_instr::NextSwapLayoutWithTabId,
        screen_instr::MoveTabWithTabId,
        screen_instr::PanelsNext,
        screen_instr::PanelsPrevious,
        screen_instr::PanelsSetScope>;

    template <class T>
        requires(Kind::is_alternative<std::decay_t<T>>)
    ScreenInstruction(T&& v) : kind(std::in_place_type<std::decay_t<T>>, std::forward<T>(v)) {}

    // The kind's name, as error reports and logs show it.
    // Out of line, so that only one file pays for the special members of
    // a variant this wide.
    ScreenInstruction(ScreenInstruction&&) noexcept;
    ScreenInstruction& operator=(ScreenInstruction&&) noexcept;
    ~ScreenInstruction();

    std::string_view name() const;

    Kind kind;
};

// The kind's name (its debug form in failed-send reports).
std::string debug_string(const ScreenInstruction& instruction);

}  // namespace korrin
