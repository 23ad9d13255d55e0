// Generated name lists of the plugin-facing event and command kinds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korrin {

enum class EventType : std::uint8_t {
    ModeUpdate, TabUpdate, PaneUpdate, Key, Mouse,
    Timer, CopyToClipboard, SystemClipboardFailure, InputReceived, Visible,
    CustomMessage, FileSystemCreate, FileSystemRead, FileSystemUpdate, FileSystemDelete,
    PermissionRequestResult, SessionUpdate, RunCommandResult, WebRequestResult, CommandPaneOpened,
    CommandPaneExited, PaneClosed, EditPaneOpened, EditPaneExited, CommandPaneReRun,
    FailedToWriteConfigToDisk, ListClients, HostFolderChanged, FailedToChangeHostFolder, PastedText,
    ConfigWasWrittenToDisk, WebServerStatus, FailedToStartWebServer, BeforeClose, InterceptedKeyPress,
    UserAction, PaneRenderReport, PaneRenderReportWithAnsi, ActionComplete, CwdChanged,
    CommandChanged, AvailableLayoutInfo, PluginConfigurationChanged, HighlightClicked, InitialKeybinds,
    HostTerminalThemeChanged,
};
inline constexpr std::array<std::string_view, 46> EVENT_TYPE_NAMES = {
    "ModeUpdate", "TabUpdate", "PaneUpdate", "Key", "Mouse",
    "Timer", "CopyToClipboard", "SystemClipboardFailure", "InputReceived", "Visible",
    "CustomMessage", "FileSystemCreate", "FileSystemRead", "FileSystemUpdate", "FileSystemDelete",
    "PermissionRequestResult", "SessionUpdate", "RunCommandResult", "WebRequestResult", "CommandPaneOpened",
    "CommandPaneExited", "PaneClosed", "EditPaneOpened", "EditPaneExited", "CommandPaneReRun",
    "FailedToWriteConfigToDisk", "ListClients", "HostFolderChanged", "FailedToChangeHostFolder", "PastedText",
    "ConfigWasWrittenToDisk", "WebServerStatus", "FailedToStartWebServer", "BeforeClose", "InterceptedKeyPress",
    "UserAction", "PaneRenderReport", "PaneRenderReportWithAnsi", "ActionComplete", "CwdChanged",
    "CommandChanged", "AvailableLayoutInfo", "PluginConfigurationChanged", "HighlightClicked", "InitialKeybinds",
    "HostTerminalThemeChanged",
};
inline std::string_view to_string(EventType v) { return EVENT_TYPE_NAMES[static_cast<std::size_t>(v)]; }
// Exactly one of the names, case included; nothing otherwise.
inline std::optional<EventType> event_type_from_str(std::string_view text) {
    for (std::size_t i = 0; i < EVENT_TYPE_NAMES.size(); ++i) {
        if (EVENT_TYPE_NAMES[i] == text) return static_cast<EventType>(i);
    }
    return std::nullopt;
}

enum class CommandType : std::uint8_t {
    Subscribe, Unsubscribe, SetSelectable, ShowCursor, GetPluginIds,
    GetKorrinVersion, OpenFile, OpenFileFloating, OpenTerminal, OpenTerminalFloating,
    OpenCommandPane, OpenCommandPaneFloating, SwitchTabTo, SetTimeout, ExecCmd,
    PostMessageTo, PostMessageToPlugin, HideSelf, ShowSelf, SwitchToMode,
    NewTabsWithLayout, NewTab, GoToNextTab, GoToPreviousTab, Resize,
    ResizeWithDirection, FocusNextPane, FocusPreviousPane, MoveFocus, MoveFocusOrTab,
    Detach, EditScrollback, Write, WriteChars, ToggleTab,
    MovePane, MovePaneWithDirection, ClearScreen, ScrollUp, ScrollDown,
    ScrollToTop, ScrollToBottom, PageScrollUp, PageScrollDown, ToggleFocusFullscreen,
    TogglePaneFrames, TogglePaneEmbedOrEject, UndoRenamePane, CloseFocus, ToggleActiveTabSync,
    CloseFocusedTab, UndoRenameTab, QuitKorrin, PreviousSwapLayout, NextSwapLayout,
    GoToTabName, FocusOrCreateTab, GoToTab, StartOrReloadPlugin, CloseTerminalPane,
    ClosePluginPane, FocusTerminalPane, FocusPluginPane, RenameTerminalPane, RenamePluginPane,
    RenameTab, ReportPanic, RequestPluginPermissions, SwitchSession, DeleteDeadSession,
    DeleteAllDeadSessions, OpenTerminalInPlace, OpenFileInPlace, OpenCommandPaneInPlace, RunCommand,
    WebRequest, RenameSession, UnblockCliPipeInput, BlockCliPipeInput, CliPipeOutput,
    MessageToPlugin, DisconnectOtherClients, KillSessions, ScanHostFolder, WatchFilesystem,
    DumpSessionLayout, CloseSelf, NewTabsWithLayoutInfo, Reconfigure, HidePaneWithId,
    ShowPaneWithId, OpenCommandPaneBackground, RerunCommandPane, ResizePaneIdWithDirection, EditScrollbackForPaneWithId,
    GetPaneScrollback, WriteToPaneId, WriteCharsToPaneId, SendSigintToPaneId, SendSigkillToPaneId,
    GetPanePid, GetPaneRunningCommand, GetPaneCwd, MovePaneWithPaneId, MovePaneWithPaneIdInDirection,
    ClearScreenForPaneId, ScrollUpInPaneId, ScrollDownInPaneId, MouseScrollUpInPaneId, MouseScrollDownInPaneId,
    ScrollToTopInPaneId, ScrollToBottomInPaneId, PageScrollUpInPaneId, PageScrollDownInPaneId, TogglePaneIdFullscreen,
    TogglePaneEmbedOrEjectForPaneId, CloseTabWithIndex, BreakPanesToNewTab, BreakPanesToTabWithIndex, SwitchTabToId,
    GoToTabWithId, CloseTabWithId, RenameTabWithId, BreakPanesToTabWithId, ReloadPlugin,
    LoadNewPlugin, RebindKeys, ListClients, ChangeHostFolder, SetFloatingPanePinned,
    StackPanes, ChangeFloatingPanesCoordinates, TogglePaneBorderless, SetPaneBorderless, OpenCommandPaneNearPlugin,
    OpenTerminalNearPlugin, OpenTerminalFloatingNearPlugin, OpenTerminalInPlaceOfPlugin, OpenCommandPaneFloatingNearPlugin, OpenCommandPaneInPlaceOfPlugin,
    OpenFileNearPlugin, OpenFileFloatingNearPlugin, StartWebServer, StopWebServer, ShareCurrentSession,
    StopSharingCurrentSession, OpenFileInPlaceOfPlugin, GroupAndUngroupPanes, HighlightAndUnhighlightPanes, CloseMultiplePanes,
    FloatMultiplePanes, EmbedMultiplePanes, QueryWebServerStatus, SetSelfMouseSelectionSupport, GenerateWebLoginToken,
    RevokeWebLoginToken, ListWebLoginTokens, RevokeAllWebLoginTokens, RenameWebLoginToken, InterceptKeyPresses,
    ClearKeyPressesIntercepts, ReplacePaneWithExistingPane, RunAction, CopyToClipboard, OverrideLayout,
    SaveLayout, DeleteLayout, RenameLayout, EditLayout, GenerateRandomName,
    DumpLayout, ParseLayout, GetLayoutDir, GetFocusedPaneInfo, SaveSession,
    CurrentSessionLastSavedTime, GetPaneInfo, GetTabInfo, GetSessionEnvironmentVariables, OpenCommandPaneInNewTab,
    OpenPluginPaneInNewTab, OpenEditorPaneInNewTab, OpenCommandPaneInPlaceOfPaneId, OpenTerminalPaneInPlaceOfPaneId, OpenEditPaneInPlaceOfPaneId,
    HideFloatingPanes, ShowFloatingPanes, SetPaneColor, SetPaneRegexHighlights, ClearPaneHighlights,
    OpenPluginPaneFloating, ListWindowsVolumes, GetSessionList, KillSessionsAndReply, DeleteDeadSessionAndReply,
    DeleteAllDeadSessionsAndReply,
};
inline constexpr std::array<std::string_view, 196> COMMAND_TYPE_NAMES = {
    "Subscribe", "Unsubscribe", "SetSelectable", "ShowCursor", "GetPluginIds",
    "GetKorrinVersion", "OpenFile", "OpenFileFloating", "OpenTerminal", "OpenTerminalFloating",
    "OpenCommandPane", "OpenCommandPaneFloating", "SwitchTabTo", "SetTimeout", "ExecCmd",
    "PostMessageTo", "PostMessageToPlugin", "HideSelf", "ShowSelf", "SwitchToMode",
    "NewTabsWithLayout", "NewTab", "GoToNextTab", "GoToPreviousTab", "Resize",
    "ResizeWithDirection", "FocusNextPane", "FocusPreviousPane", "MoveFocus", "MoveFocusOrTab",
    "Detach", "EditScrollback", "Write", "WriteChars", "ToggleTab",
    "MovePane", "MovePaneWithDirection", "ClearScreen", "ScrollUp", "ScrollDown",
    "ScrollToTop", "ScrollToBottom", "PageScrollUp", "PageScrollDown", "ToggleFocusFullscreen",
    "TogglePaneFrames", "TogglePaneEmbedOrEject", "UndoRenamePane", "CloseFocus", "ToggleActiveTabSync",
    "CloseFocusedTab", "UndoRenameTab", "QuitKorrin", "PreviousSwapLayout", "NextSwapLayout",
    "GoToTabName", "FocusOrCreateTab", "GoToTab", "StartOrReloadPlugin", "CloseTerminalPane",
    "ClosePluginPane", "FocusTerminalPane", "FocusPluginPane", "RenameTerminalPane", "RenamePluginPane",
    "RenameTab", "ReportPanic", "RequestPluginPermissions", "SwitchSession", "DeleteDeadSession",
    "DeleteAllDeadSessions", "OpenTerminalInPlace", "OpenFileInPlace", "OpenCommandPaneInPlace", "RunCommand",
    "WebRequest", "RenameSession", "UnblockCliPipeInput", "BlockCliPipeInput", "CliPipeOutput",
    "MessageToPlugin", "DisconnectOtherClients", "KillSessions", "ScanHostFolder", "WatchFilesystem",
    "DumpSessionLayout", "CloseSelf", "NewTabsWithLayoutInfo", "Reconfigure", "HidePaneWithId",
    "ShowPaneWithId", "OpenCommandPaneBackground", "RerunCommandPane", "ResizePaneIdWithDirection", "EditScrollbackForPaneWithId",
    "GetPaneScrollback", "WriteToPaneId", "WriteCharsToPaneId", "SendSigintToPaneId", "SendSigkillToPaneId",
    "GetPanePid", "GetPaneRunningCommand", "GetPaneCwd", "MovePaneWithPaneId", "MovePaneWithPaneIdInDirection",
    "ClearScreenForPaneId", "ScrollUpInPaneId", "ScrollDownInPaneId", "MouseScrollUpInPaneId", "MouseScrollDownInPaneId",
    "ScrollToTopInPaneId", "ScrollToBottomInPaneId", "PageScrollUpInPaneId", "PageScrollDownInPaneId", "TogglePaneIdFullscreen",
    "TogglePaneEmbedOrEjectForPaneId", "CloseTabWithIndex", "BreakPanesToNewTab", "BreakPanesToTabWithIndex", "SwitchTabToId",
    "GoToTabWithId", "CloseTabWithId", "RenameTabWithId", "BreakPanesToTabWithId", "ReloadPlugin",
    "LoadNewPlugin", "RebindKeys", "ListClients", "ChangeHostFolder", "SetFloatingPanePinned",
    "StackPanes", "ChangeFloatingPanesCoordinates", "TogglePaneBorderless", "SetPaneBorderless", "OpenCommandPaneNearPlugin",
    "OpenTerminalNearPlugin", "OpenTerminalFloatingNearPlugin", "OpenTerminalInPlaceOfPlugin", "OpenCommandPaneFloatingNearPlugin", "OpenCommandPaneInPlaceOfPlugin",
    "OpenFileNearPlugin", "OpenFileFloatingNearPlugin", "StartWebServer", "StopWebServer", "ShareCurrentSession",
    "StopSharingCurrentSession", "OpenFileInPlaceOfPlugin", "GroupAndUngroupPanes", "HighlightAndUnhighlightPanes", "CloseMultiplePanes",
    "FloatMultiplePanes", "EmbedMultiplePanes", "QueryWebServerStatus", "SetSelfMouseSelectionSupport", "GenerateWebLoginToken",
    "RevokeWebLoginToken", "ListWebLoginTokens", "RevokeAllWebLoginTokens", "RenameWebLoginToken", "InterceptKeyPresses",
    "ClearKeyPressesIntercepts", "ReplacePaneWithExistingPane", "RunAction", "CopyToClipboard", "OverrideLayout",
    "SaveLayout", "DeleteLayout", "RenameLayout", "EditLayout", "GenerateRandomName",
    "DumpLayout", "ParseLayout", "GetLayoutDir", "GetFocusedPaneInfo", "SaveSession",
    "CurrentSessionLastSavedTime", "GetPaneInfo", "GetTabInfo", "GetSessionEnvironmentVariables", "OpenCommandPaneInNewTab",
    "OpenPluginPaneInNewTab", "OpenEditorPaneInNewTab", "OpenCommandPaneInPlaceOfPaneId", "OpenTerminalPaneInPlaceOfPaneId", "OpenEditPaneInPlaceOfPaneId",
    "HideFloatingPanes", "ShowFloatingPanes", "SetPaneColor", "SetPaneRegexHighlights", "ClearPaneHighlights",
    "OpenPluginPaneFloating", "ListWindowsVolumes", "GetSessionList", "KillSessionsAndReply", "DeleteDeadSessionAndReply",
    "DeleteAllDeadSessionsAndReply",
};
inline std::string_view to_string(CommandType v) { return COMMAND_TYPE_NAMES[static_cast<std::size_t>(v)]; }
// Exactly one of the names, case included; nothing otherwise.
inline std::optional<CommandType> command_type_from_str(std::string_view text) {
    for (std::size_t i = 0; i < COMMAND_TYPE_NAMES.size(); ++i) {
        if (COMMAND_TYPE_NAMES[i] == text) return static_cast<CommandType>(i);
    }
    return std::nullopt;
}

}  // namespace korrin
