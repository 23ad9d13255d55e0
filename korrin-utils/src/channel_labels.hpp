// Generated label sets of the thread kinds that record a step per instruction.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace korrin {

enum class ScreenContext : std::uint16_t {
    HandlePtyBytes, PluginBytes, Render, RenderToClients, NewPane, OpenInPlaceEditor,
    ToggleFloatingPanes, ShowFloatingPanes, HideFloatingPanes, AreFloatingPanesVisible, TogglePaneEmbedOrFloating, HorizontalSplit,
    VerticalSplit, WriteCharacter, ResizeIncreaseAll, ResizeIncreaseLeft, ResizeIncreaseDown, ResizeIncreaseUp,
    ResizeIncreaseRight, ResizeDecreaseAll, ResizeDecreaseLeft, ResizeDecreaseDown, ResizeDecreaseUp, ResizeDecreaseRight,
    ResizeLeft, ResizeRight, ResizeDown, ResizeUp, ResizeIncrease, ResizeDecrease,
    SwitchFocus, FocusNextPane, FocusPreviousPane, FocusPaneAt, MoveFocusLeft, MoveFocusLeftOrPreviousTab,
    MoveFocusDown, MoveFocusUp, MoveFocusRight, MoveFocusRightOrNextTab, MovePane, MovePaneBackwards,
    MovePaneDown, MovePaneUp, MovePaneRight, MovePaneLeft, Exit, ClearScreen,
    DumpScreen, CopyPaneScrollback, DumpLayout, SaveSession, EditScrollback, GetPaneScrollback,
    ScrollUp, ScrollUpAt, ScrollDown, ScrollDownAt, ScrollToBottom, ScrollToTop,
    PageScrollUp, PageScrollDown, HalfPageScrollUp, HalfPageScrollDown, ClearScroll, CloseFocusedPane,
    ToggleActiveSyncTab, ToggleActiveTerminalFullscreen, TogglePaneFrames, SetSelectable, ShowPluginCursor, SetInvisibleBorders,
    SetFixedHeight, SetFixedWidth, ClosePane, HoldPane, UpdatePaneName, UndoRenamePane,
    NewTab, ApplyLayout, LayoutPreparationFailed, SwitchTabNext, SwitchTabPrev, CloseTab,
    GoToTab, GoToTabName, UpdateTabName, UndoRenameTab, MoveTabLeft, MoveTabRight,
    GoToTabWithId, CloseTabWithId, CloseTabWithIdIfName, RenameTabWithId, BreakPanesToTabWithId, TerminalResize,
    RecomputeTabSize, TerminalPixelDimensions, TerminalBackgroundColor, TerminalForegroundColor, TerminalColorRegisters, ForwardHostQuery,
    ForwardedReplyFromHost, ResumePaneAfterForward, HostTerminalThemeChanged, SetDarkTheme, SetLightTheme, ToggleTheme,
    ChangeMode, ChangeModeForAllClients, LeftClick, RightClick, MiddleClick, LeftMouseRelease,
    RightMouseRelease, MiddleMouseRelease, MouseEvent, Copy, ToggleTab, AddClient,
    RemoveClient, UpdateSearch, SearchDown, SearchUp, SearchToggleCaseSensitivity, SearchToggleWholeWord,
    SearchToggleWrap, AddRedPaneFrameColorOverride, ClearPaneFrameColorOverride, SetTabBellFlash, PreviousSwapLayout, NextSwapLayout,
    OverrideLayout, OverrideLayoutComplete, QueryTabNames, NewTiledPluginPane, StartOrReloadPluginPane, NewFloatingPluginPane,
    AddPlugin, UpdatePluginLoadingStage, ProgressPluginLoadingOffset, StartPluginLoadingIndication, RequestStateUpdateForPlugins, LaunchOrFocusPlugin,
    LaunchPlugin, SuppressPane, UnsuppressPane, UnsuppressOrExpandPane, FocusPaneWithId, RenamePane,
    RenameActivePane, RenameTab, RequestPluginPermissions, BreakPane, BreakPaneRight, BreakPaneLeft,
    UpdateSessionInfos, UpdateAvailableLayouts, ReplacePane, NewInPlacePluginPane, SerializeLayoutForResurrection, RenameSession,
    DumpLayoutToPlugin, GetFocusedPaneInfo, GetPaneInfo, GetTabInfo, ListClientsMetadata, ListPanes,
    ListTabs, GetCurrentTabInfo, Reconfigure, RerunCommandPane, ResizePaneWithId, EditScrollbackForPaneWithId,
    WriteToPaneId, Paste, SetPaneColor, WriteKeyToPaneId, CopyTextToClipboard, MovePaneWithPaneId,
    MovePaneWithPaneIdInDirection, ClearScreenForPaneId, ScrollUpInPaneId, ScrollDownInPaneId, MouseScrollUpInPaneId, MouseScrollDownInPaneId,
    ScrollToTopInPaneId, ScrollToBottomInPaneId, PageScrollUpInPaneId, PageScrollDownInPaneId, TogglePaneIdFullscreen, TogglePaneEmbedOrEjectForPaneId,
    CloseTabWithIndex, BreakPanesToNewTab, BreakPanesToTabWithIndex, ListClientsToPlugin, TogglePanePinned, SetFloatingPanePinned,
    StackPanes, ChangeFloatingPanesCoordinates, TogglePaneBorderless, SetPaneBorderless, AddHighlightPaneFrameColorOverride, GroupAndUngroupPanes,
    HighlightAndUnhighlightPanes, FloatMultiplePanes, EmbedMultiplePanes, TogglePaneInGroup, ToggleGroupMarking, SessionSharingStatusChange,
    SetMouseSelectionSupport, InterceptKeyPresses, ClearKeyPressesIntercepts, ReplacePaneWithExistingPane, AddWatcherClient, RemoveWatcherClient,
    SetFollowedClient, WatcherTerminalResize, ClearMouseHelpText, SetPluginRegexHighlights, ClearPluginHighlights, DesktopNotificationResponse,
    SubscribeToPaneRenders, NotifyPaneClosedToSubscribers, ScrollUpWithPaneId, ScrollDownWithPaneId, ScrollToTopWithPaneId, ScrollToBottomWithPaneId,
    PageScrollUpWithPaneId, PageScrollDownWithPaneId, HalfPageScrollUpWithPaneId, HalfPageScrollDownWithPaneId, ResizeWithPaneId, MovePaneWithPaneIdCli,
    MovePaneBackwardsWithPaneId, ClearScreenWithPaneId, EditScrollbackWithPaneId, ToggleFullscreenWithPaneId, TogglePaneEmbedOrFloatingWithPaneId, CloseFocusWithPaneId,
    RenamePaneWithPaneId, UndoRenamePaneWithPaneId, TogglePanePinnedWithPaneId, UndoRenameTabWithTabId, ToggleActiveSyncTabWithTabId, ToggleFloatingPanesWithTabId,
    PreviousSwapLayoutWithTabId, NextSwapLayoutWithTabId, MoveTabWithTabId, PluginSubscribedToAnsiPaneContents, UpdateBackgroundPluginSubscriptions, BroadcastModeUpdate,
};
inline constexpr std::array<std::string_view, 252> SCREEN_CONTEXT_NAMES = {
    "HandlePtyBytes", "PluginBytes", "Render", "RenderToClients", "NewPane",
    "OpenInPlaceEditor", "ToggleFloatingPanes", "ShowFloatingPanes", "HideFloatingPanes", "AreFloatingPanesVisible",
    "TogglePaneEmbedOrFloating", "HorizontalSplit", "VerticalSplit", "WriteCharacter", "ResizeIncreaseAll",
    "ResizeIncreaseLeft", "ResizeIncreaseDown", "ResizeIncreaseUp", "ResizeIncreaseRight", "ResizeDecreaseAll",
    "ResizeDecreaseLeft", "ResizeDecreaseDown", "ResizeDecreaseUp", "ResizeDecreaseRight", "ResizeLeft",
    "ResizeRight", "ResizeDown", "ResizeUp", "ResizeIncrease", "ResizeDecrease",
    "SwitchFocus", "FocusNextPane", "FocusPreviousPane", "FocusPaneAt", "MoveFocusLeft",
    "MoveFocusLeftOrPreviousTab", "MoveFocusDown", "MoveFocusUp", "MoveFocusRight", "MoveFocusRightOrNextTab",
    "MovePane", "MovePaneBackwards", "MovePaneDown", "MovePaneUp", "MovePaneRight",
    "MovePaneLeft", "Exit", "ClearScreen", "DumpScreen", "CopyPaneScrollback",
    "DumpLayout", "SaveSession", "EditScrollback", "GetPaneScrollback", "ScrollUp",
    "ScrollUpAt", "ScrollDown", "ScrollDownAt", "ScrollToBottom", "ScrollToTop",
    "PageScrollUp", "PageScrollDown", "HalfPageScrollUp", "HalfPageScrollDown", "ClearScroll",
    "CloseFocusedPane", "ToggleActiveSyncTab", "ToggleActiveTerminalFullscreen", "TogglePaneFrames", "SetSelectable",
    "ShowPluginCursor", "SetInvisibleBorders", "SetFixedHeight", "SetFixedWidth", "ClosePane",
    "HoldPane", "UpdatePaneName", "UndoRenamePane", "NewTab", "ApplyLayout",
    "LayoutPreparationFailed", "SwitchTabNext", "SwitchTabPrev", "CloseTab", "GoToTab",
    "GoToTabName", "UpdateTabName", "UndoRenameTab", "MoveTabLeft", "MoveTabRight",
    "GoToTabWithId", "CloseTabWithId", "CloseTabWithIdIfName", "RenameTabWithId", "BreakPanesToTabWithId",
    "TerminalResize", "RecomputeTabSize", "TerminalPixelDimensions", "TerminalBackgroundColor", "TerminalForegroundColor",
    "TerminalColorRegisters", "ForwardHostQuery", "ForwardedReplyFromHost", "ResumePaneAfterForward", "HostTerminalThemeChanged",
    "SetDarkTheme", "SetLightTheme", "ToggleTheme", "ChangeMode", "ChangeModeForAllClients",
    "LeftClick", "RightClick", "MiddleClick", "LeftMouseRelease", "RightMouseRelease",
    "MiddleMouseRelease", "MouseEvent", "Copy", "ToggleTab", "AddClient",
    "RemoveClient", "UpdateSearch", "SearchDown", "SearchUp", "SearchToggleCaseSensitivity",
    "SearchToggleWholeWord", "SearchToggleWrap", "AddRedPaneFrameColorOverride", "ClearPaneFrameColorOverride", "SetTabBellFlash",
    "PreviousSwapLayout", "NextSwapLayout", "OverrideLayout", "OverrideLayoutComplete", "QueryTabNames",
    "NewTiledPluginPane", "StartOrReloadPluginPane", "NewFloatingPluginPane", "AddPlugin", "UpdatePluginLoadingStage",
    "ProgressPluginLoadingOffset", "StartPluginLoadingIndication", "RequestStateUpdateForPlugins", "LaunchOrFocusPlugin", "LaunchPlugin",
    "SuppressPane", "UnsuppressPane", "UnsuppressOrExpandPane", "FocusPaneWithId", "RenamePane",
    "RenameActivePane", "RenameTab", "RequestPluginPermissions", "BreakPane", "BreakPaneRight",
    "BreakPaneLeft", "UpdateSessionInfos", "UpdateAvailableLayouts", "ReplacePane", "NewInPlacePluginPane",
    "SerializeLayoutForResurrection", "RenameSession", "DumpLayoutToPlugin", "GetFocusedPaneInfo", "GetPaneInfo",
    "GetTabInfo", "ListClientsMetadata", "ListPanes", "ListTabs", "GetCurrentTabInfo",
    "Reconfigure", "RerunCommandPane", "ResizePaneWithId", "EditScrollbackForPaneWithId", "WriteToPaneId",
    "Paste", "SetPaneColor", "WriteKeyToPaneId", "CopyTextToClipboard", "MovePaneWithPaneId",
    "MovePaneWithPaneIdInDirection", "ClearScreenForPaneId", "ScrollUpInPaneId", "ScrollDownInPaneId", "MouseScrollUpInPaneId",
    "MouseScrollDownInPaneId", "ScrollToTopInPaneId", "ScrollToBottomInPaneId", "PageScrollUpInPaneId", "PageScrollDownInPaneId",
    "TogglePaneIdFullscreen", "TogglePaneEmbedOrEjectForPaneId", "CloseTabWithIndex", "BreakPanesToNewTab", "BreakPanesToTabWithIndex",
    "ListClientsToPlugin", "TogglePanePinned", "SetFloatingPanePinned", "StackPanes", "ChangeFloatingPanesCoordinates",
    "TogglePaneBorderless", "SetPaneBorderless", "AddHighlightPaneFrameColorOverride", "GroupAndUngroupPanes", "HighlightAndUnhighlightPanes",
    "FloatMultiplePanes", "EmbedMultiplePanes", "TogglePaneInGroup", "ToggleGroupMarking", "SessionSharingStatusChange",
    "SetMouseSelectionSupport", "InterceptKeyPresses", "ClearKeyPressesIntercepts", "ReplacePaneWithExistingPane", "AddWatcherClient",
    "RemoveWatcherClient", "SetFollowedClient", "WatcherTerminalResize", "ClearMouseHelpText", "SetPluginRegexHighlights",
    "ClearPluginHighlights", "DesktopNotificationResponse", "SubscribeToPaneRenders", "NotifyPaneClosedToSubscribers", "ScrollUpWithPaneId",
    "ScrollDownWithPaneId", "ScrollToTopWithPaneId", "ScrollToBottomWithPaneId", "PageScrollUpWithPaneId", "PageScrollDownWithPaneId",
    "HalfPageScrollUpWithPaneId", "HalfPageScrollDownWithPaneId", "ResizeWithPaneId", "MovePaneWithPaneIdCli", "MovePaneBackwardsWithPaneId",
    "ClearScreenWithPaneId", "EditScrollbackWithPaneId", "ToggleFullscreenWithPaneId", "TogglePaneEmbedOrFloatingWithPaneId", "CloseFocusWithPaneId",
    "RenamePaneWithPaneId", "UndoRenamePaneWithPaneId", "TogglePanePinnedWithPaneId", "UndoRenameTabWithTabId", "ToggleActiveSyncTabWithTabId",
    "ToggleFloatingPanesWithTabId", "PreviousSwapLayoutWithTabId", "NextSwapLayoutWithTabId", "MoveTabWithTabId", "PluginSubscribedToAnsiPaneContents",
    "UpdateBackgroundPluginSubscriptions", "BroadcastModeUpdate",
};
inline std::string_view label_name(ScreenContext v) { return SCREEN_CONTEXT_NAMES[static_cast<std::size_t>(v)]; }

enum class PtyContext : std::uint16_t {
    SpawnTerminal, OpenInPlaceEditor, SpawnTerminalVertically, SpawnTerminalHorizontally, UpdateActivePane, GoToTab,
    NewTab, OverrideLayout, ClosePane, CloseTab, ReRunCommandInPane, DropToShellInPane,
    SpawnInPlaceTerminal, DumpLayout, LogLayoutToHd, SaveSessionToDisk, FillPluginCwd, DumpLayoutToPlugin,
    ListClientsMetadata, Reconfigure, ListClientsToPlugin, ReportPluginCwd, SendSigintToPaneId, SendSigkillToPaneId,
    GetPanePid, GetPaneRunningCommand, GetPaneCwd, UpdateAndReportCwds, NotifyCwdFromOsc7, LayoutCommitResolved,
    Exit,
};
inline constexpr std::array<std::string_view, 31> PTY_CONTEXT_NAMES = {
    "SpawnTerminal", "OpenInPlaceEditor", "SpawnTerminalVertically", "SpawnTerminalHorizontally", "UpdateActivePane",
    "GoToTab", "NewTab", "OverrideLayout", "ClosePane", "CloseTab",
    "ReRunCommandInPane", "DropToShellInPane", "SpawnInPlaceTerminal", "DumpLayout", "LogLayoutToHd",
    "SaveSessionToDisk", "FillPluginCwd", "DumpLayoutToPlugin", "ListClientsMetadata", "Reconfigure",
    "ListClientsToPlugin", "ReportPluginCwd", "SendSigintToPaneId", "SendSigkillToPaneId", "GetPanePid",
    "GetPaneRunningCommand", "GetPaneCwd", "UpdateAndReportCwds", "NotifyCwdFromOsc7", "LayoutCommitResolved",
    "Exit",
};
inline std::string_view label_name(PtyContext v) { return PTY_CONTEXT_NAMES[static_cast<std::size_t>(v)]; }

enum class PluginContext : std::uint16_t {
    Load, LoadBackgroundPlugin, Update, Render, Unload, Reload,
    ReloadPluginWithId, Resize, Exit, AddClient, RemoveClient, NewTab,
    OverrideLayout, ApplyCachedEvents, ApplyCachedWorkerMessages, PostMessageToPluginWorker, PostMessageToPlugin, PluginSubscribedToEvents,
    PermissionRequestResult, DumpLayout, LogLayoutToHd, CliPipe, Message, CachePluginEvents,
    MessageFromPlugin, UnblockCliPipes, WatchFilesystem, KeybindPipe, DumpLayoutToPlugin, ListClientsMetadata,
    Reconfigure, FailedToWriteConfigToDisk, ListClientsToPlugin, ChangePluginHostDir, WebServerStarted, FailedToStartWebServer,
    PaneRenderReport, UserInput, LayoutListUpdate, RequestStateUpdateForPlugin, UpdateSessionSaveTime, GetLastSessionSaveTime,
    DetectPluginConfigChanges, HighlightClicked,
};
inline constexpr std::array<std::string_view, 44> PLUGIN_CONTEXT_NAMES = {
    "Load", "LoadBackgroundPlugin", "Update", "Render", "Unload",
    "Reload", "ReloadPluginWithId", "Resize", "Exit", "AddClient",
    "RemoveClient", "NewTab", "OverrideLayout", "ApplyCachedEvents", "ApplyCachedWorkerMessages",
    "PostMessageToPluginWorker", "PostMessageToPlugin", "PluginSubscribedToEvents", "PermissionRequestResult", "DumpLayout",
    "LogLayoutToHd", "CliPipe", "Message", "CachePluginEvents", "MessageFromPlugin",
    "UnblockCliPipes", "WatchFilesystem", "KeybindPipe", "DumpLayoutToPlugin", "ListClientsMetadata",
    "Reconfigure", "FailedToWriteConfigToDisk", "ListClientsToPlugin", "ChangePluginHostDir", "WebServerStarted",
    "FailedToStartWebServer", "PaneRenderReport", "UserInput", "LayoutListUpdate", "RequestStateUpdateForPlugin",
    "UpdateSessionSaveTime", "GetLastSessionSaveTime", "DetectPluginConfigChanges", "HighlightClicked",
};
inline std::string_view label_name(PluginContext v) { return PLUGIN_CONTEXT_NAMES[static_cast<std::size_t>(v)]; }

enum class ClientContext : std::uint16_t {
    Exit, Error, UnblockInputThread, Render, ServerError, SwitchToMode,
    Connected, Log, LogError, OwnClientId, SwitchSession, SetSynchronisedOutput,
    UnblockCliPipeInput, CliPipeOutput, QueryTerminalSize, WriteConfigToDisk, StartWebServer, RenamedSession,
    ConfigFileUpdated, ForwardQueryToHost,
};
inline constexpr std::array<std::string_view, 20> CLIENT_CONTEXT_NAMES = {
    "Exit", "Error", "UnblockInputThread", "Render", "ServerError",
    "SwitchToMode", "Connected", "Log", "LogError", "OwnClientId",
    "SwitchSession", "SetSynchronisedOutput", "UnblockCliPipeInput", "CliPipeOutput", "QueryTerminalSize",
    "WriteConfigToDisk", "StartWebServer", "RenamedSession", "ConfigFileUpdated", "ForwardQueryToHost",
};
inline std::string_view label_name(ClientContext v) { return CLIENT_CONTEXT_NAMES[static_cast<std::size_t>(v)]; }

enum class ServerContext : std::uint16_t {
    NewClient, Render, UnblockInputThread, ClientExit, RemoveClient, Error,
    KillSession, DetachSession, AttachClient, ConnStatus, Log, LogError,
    SwitchSession, RenameSessionSocket, UnblockCliPipeInput, CliPipeOutput, AssociatePipeWithClient, DisconnectAllClientsExcept,
    ChangeMode, ChangeModeForAllClients, Reconfigure, ConfigWrittenToDisk, FailedToWriteConfigToDisk, RebindKeys,
    StartWebServer, ShareCurrentSession, StopSharingCurrentSession, WebServerStarted, FailedToStartWebServer, SendWebClientsForbidden,
    ClearMouseHelpText, ForwardQueryToHost,
};
inline constexpr std::array<std::string_view, 32> SERVER_CONTEXT_NAMES = {
    "NewClient", "Render", "UnblockInputThread", "ClientExit", "RemoveClient",
    "Error", "KillSession", "DetachSession", "AttachClient", "ConnStatus",
    "Log", "LogError", "SwitchSession", "RenameSessionSocket", "UnblockCliPipeInput",
    "CliPipeOutput", "AssociatePipeWithClient", "DisconnectAllClientsExcept", "ChangeMode", "ChangeModeForAllClients",
    "Reconfigure", "ConfigWrittenToDisk", "FailedToWriteConfigToDisk", "RebindKeys", "StartWebServer",
    "ShareCurrentSession", "StopSharingCurrentSession", "WebServerStarted", "FailedToStartWebServer", "SendWebClientsForbidden",
    "ClearMouseHelpText", "ForwardQueryToHost",
};
inline std::string_view label_name(ServerContext v) { return SERVER_CONTEXT_NAMES[static_cast<std::size_t>(v)]; }

enum class PtyWriteContext : std::uint16_t {
    Write, ResizePty, StartCachingResizes, ApplyCachedResizes, Exit,
};
inline constexpr std::array<std::string_view, 5> PTY_WRITE_CONTEXT_NAMES = {
    "Write", "ResizePty", "StartCachingResizes", "ApplyCachedResizes", "Exit",
};
inline std::string_view label_name(PtyWriteContext v) { return PTY_WRITE_CONTEXT_NAMES[static_cast<std::size_t>(v)]; }

enum class BackgroundJobContext : std::uint16_t {
    DisplayPaneError, AnimatePluginLoading, StopPluginLoadingAnimation, ReportSessionInfo, ReportLayoutInfo, RunCommand,
    WebRequest, ReportPluginList, ListWebSessions, RenderToClients, HighlightPanesWithMessage, QueryKorrinWebServerStatus,
    ClearHelpText, FlashPaneBell, StopFlashPaneBell, FlashTabBell, StopFlashTabBell, Exit,
};
inline constexpr std::array<std::string_view, 18> BACKGROUND_JOB_CONTEXT_NAMES = {
    "DisplayPaneError", "AnimatePluginLoading", "StopPluginLoadingAnimation", "ReportSessionInfo", "ReportLayoutInfo",
    "RunCommand", "WebRequest", "ReportPluginList", "ListWebSessions", "RenderToClients",
    "HighlightPanesWithMessage", "QueryKorrinWebServerStatus", "ClearHelpText", "FlashPaneBell", "StopFlashPaneBell",
    "FlashTabBell", "StopFlashTabBell", "Exit",
};
inline std::string_view label_name(BackgroundJobContext v) { return BACKGROUND_JOB_CONTEXT_NAMES[static_cast<std::size_t>(v)]; }

}  // namespace korrin
