// The events the plugin host delivers to plugins, 46 kinds.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "data/layout_info.hpp"
#include "data/mode_info.hpp"
#include "data/pane_id.hpp"
#include "data/pane_info.hpp"
#include "data/permissions.hpp"
#include "data/plugin_names.hpp"
#include "data/session_info.hpp"

namespace korrin {

using Context = std::map<std::string, std::string>;

struct PluginMouse {
    enum class Kind : std::uint8_t { ScrollUp, ScrollDown, LeftClick, RightClick, Hold, Release, Hover };
    Kind kind = Kind::ScrollUp;
    std::size_t lines = 0;  // scrolls
    std::ptrdiff_t line = 0;
    std::size_t column = 0;
    friend bool operator==(const PluginMouse&, const PluginMouse&) = default;
};

enum class CopyDestination : std::uint8_t { Command, Primary, System };

struct FileMetadata {
    bool is_dir = false;
    bool is_file = false;
    bool is_symlink = false;
    std::uint64_t len = 0;
    friend bool operator==(const FileMetadata&, const FileMetadata&) = default;
};
using FileList = std::vector<std::pair<std::filesystem::path, std::optional<FileMetadata>>>;

struct ClientDescription {
    std::uint16_t client_id = 0;
    PaneId pane_id;
    std::string running_command;
    bool is_current_client = false;
    friend bool operator==(const ClientDescription&, const ClientDescription&) = default;
};

struct WebServerStatus {
    enum class Kind : std::uint8_t { Online, Offline, DifferentVersion };
    Kind kind = Kind::Offline;
    std::string text;
    friend bool operator==(const WebServerStatus&, const WebServerStatus&) = default;
};

struct HighlightClickedInfo {
    PaneId pane_id;
    std::string pattern;
    std::string matched_string;
    Context context;
    friend bool operator==(const HighlightClickedInfo&, const HighlightClickedInfo&) = default;
};

namespace ev {
#define KORRIN_EVENT(Name, ...)                                     \
    struct Name {                                                   \
        __VA_ARGS__                                                 \
        friend bool operator==(const Name&, const Name&) = default; \
    }
KORRIN_EVENT(ModeUpdate, ModeInfo mode_info;);
KORRIN_EVENT(TabUpdate, std::vector<TabInfo> tabs;);
KORRIN_EVENT(PaneUpdate, PaneManifest manifest;);
KORRIN_EVENT(Key, KeyWithModifier key;);
KORRIN_EVENT(Mouse, PluginMouse mouse;);
KORRIN_EVENT(Timer, double elapsed = 0;);
KORRIN_EVENT(CopyToClipboard, CopyDestination destination = CopyDestination::System;);
KORRIN_EVENT(SystemClipboardFailure, );
KORRIN_EVENT(InputReceived, );
KORRIN_EVENT(Visible, bool visible = false;);
KORRIN_EVENT(CustomMessage, std::string name; std::string payload;);
KORRIN_EVENT(FileSystemCreate, FileList files;);
KORRIN_EVENT(FileSystemRead, FileList files;);
KORRIN_EVENT(FileSystemUpdate, FileList files;);
KORRIN_EVENT(FileSystemDelete, FileList files;);
KORRIN_EVENT(PermissionRequestResult, PermissionStatus status = PermissionStatus::Denied;);
KORRIN_EVENT(SessionUpdate, std::vector<SessionInfo> sessions;
             std::vector<std::pair<std::string, std::chrono::nanoseconds>> resurrectable;);
KORRIN_EVENT(RunCommandResult, std::optional<std::int32_t> exit_code; std::string stdout_bytes;
             std::string stderr_bytes; Context context;);
KORRIN_EVENT(WebRequestResult, std::uint16_t status = 0; std::map<std::string, std::string> headers;
             std::string body; Context context;);
KORRIN_EVENT(CommandPaneOpened, std::uint32_t terminal_id = 0; Context context;);
KORRIN_EVENT(CommandPaneExited, std::uint32_t terminal_id = 0; std::optional<std::int32_t> exit_code; Context context;);
KORRIN_EVENT(PaneClosed, PaneId pane_id;);
KORRIN_EVENT(EditPaneOpened, std::uint32_t terminal_id = 0; Context context;);
KORRIN_EVENT(EditPaneExited, std::uint32_t terminal_id = 0; std::optional<std::int32_t> exit_code; Context context;);
KORRIN_EVENT(CommandPaneReRun, std::uint32_t terminal_id = 0; Context context;);
KORRIN_EVENT(FailedToWriteConfigToDisk, std::optional<std::string> path;);
KORRIN_EVENT(ListClients, std::vector<ClientDescription> clients;);
KORRIN_EVENT(HostFolderChanged, std::filesystem::path folder;);
KORRIN_EVENT(FailedToChangeHostFolder, std::optional<std::string> error;);
KORRIN_EVENT(PastedText, std::string text;);
KORRIN_EVENT(ConfigWasWrittenToDisk, );
KORRIN_EVENT(WebServerStatusEvent, WebServerStatus status;);
KORRIN_EVENT(FailedToStartWebServer, std::string error;);
KORRIN_EVENT(BeforeClose, );
KORRIN_EVENT(InterceptedKeyPress, KeyWithModifier key;);
KORRIN_EVENT(UserAction, KeybindAction action; std::uint16_t client_id = 0; std::optional<std::uint32_t> id;
             std::optional<std::uint16_t> other_client_id;);
KORRIN_EVENT(PaneRenderReport, std::unordered_map<PaneId, PaneContents> contents;);
KORRIN_EVENT(PaneRenderReportWithAnsi, std::unordered_map<PaneId, PaneContents> contents;);
KORRIN_EVENT(ActionComplete, KeybindAction action; std::optional<PaneId> pane_id; Context context;);
KORRIN_EVENT(CwdChanged, PaneId pane_id; std::filesystem::path cwd; std::vector<std::uint16_t> clients;);
KORRIN_EVENT(CommandChanged, PaneId pane_id; std::vector<std::string> command; bool is_running = false;
             std::vector<std::uint16_t> clients;);
KORRIN_EVENT(AvailableLayoutInfo, std::vector<LayoutInfo> layouts;
             std::vector<std::pair<std::string, std::string>> failed;);
KORRIN_EVENT(PluginConfigurationChanged, std::map<std::string, std::string> configuration;);
KORRIN_EVENT(HighlightClicked, HighlightClickedInfo info;);
KORRIN_EVENT(InitialKeybinds, Keybinds::ModeList keybinds;);
KORRIN_EVENT(HostTerminalThemeChanged, HostTerminalThemeMode mode = HostTerminalThemeMode::Dark;);
#undef KORRIN_EVENT
}  // namespace ev

// The alternatives follow the order of EventType exactly.
struct Event {
    std::variant<ev::ModeUpdate, ev::TabUpdate, ev::PaneUpdate, ev::Key, ev::Mouse, ev::Timer, ev::CopyToClipboard,
                 ev::SystemClipboardFailure, ev::InputReceived, ev::Visible, ev::CustomMessage, ev::FileSystemCreate,
                 ev::FileSystemRead, ev::FileSystemUpdate, ev::FileSystemDelete, ev::PermissionRequestResult,
                 ev::SessionUpdate, ev::RunCommandResult, ev::WebRequestResult, ev::CommandPaneOpened,
                 ev::CommandPaneExited, ev::PaneClosed, ev::EditPaneOpened, ev::EditPaneExited, ev::CommandPaneReRun,
                 ev::FailedToWriteConfigToDisk, ev::ListClients, ev::HostFolderChanged, ev::FailedToChangeHostFolder,
                 ev::PastedText, ev::ConfigWasWrittenToDisk, ev::WebServerStatusEvent, ev::FailedToStartWebServer,
                 ev::BeforeClose, ev::InterceptedKeyPress, ev::UserAction, ev::PaneRenderReport,
                 ev::PaneRenderReportWithAnsi, ev::ActionComplete, ev::CwdChanged, ev::CommandChanged,
                 ev::AvailableLayoutInfo, ev::PluginConfigurationChanged, ev::HighlightClicked, ev::InitialKeybinds,
                 ev::HostTerminalThemeChanged>
        value;

    EventType type() const { return static_cast<EventType>(value.index()); }
    // The kind's name.
    std::string_view display() const { return to_string(type()); }
    friend bool operator==(const Event&, const Event&) = default;
};

static_assert(std::variant_size_v<decltype(Event::value)> == EVENT_TYPE_NAMES.size());

}  // namespace korrin
