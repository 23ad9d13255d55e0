// The plugin-side library: what a plugin built for wasm32-wasi needs to talk
// to the multiplexer. Messages cross the plugin's standard streams as
// Protocol Buffers bytes framed as a JSON array of byte values and a line
// end; commands are run by the one host function.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korrin_tile/wire.hpp"

namespace korrin_tile {

// Event kinds by their wire number.
enum class EventType : std::int32_t {
    ModeUpdate = 0, TabUpdate = 1, PaneUpdate = 2, Key = 3, Mouse = 4, Timer = 5, CopyToClipboard = 6,
    SystemClipboardFailure = 7, InputReceived = 8, Visible = 9, CustomMessage = 10, FileSystemCreate = 11,
    FileSystemRead = 12, FileSystemUpdate = 13, FileSystemDelete = 14, PermissionRequestResult = 15,
    SessionUpdate = 16, RunCommandResult = 17, WebRequestResult = 18, CommandPaneOpened = 19,
    CommandPaneExited = 20, PaneClosed = 21, EditPaneOpened = 22, EditPaneExited = 23, CommandPaneReRun = 24,
    FailedToWriteConfigToDisk = 25, ListClients = 26, HostFolderChanged = 27, FailedToChangeHostFolder = 28,
    PastedText = 29, ConfigWasWrittenToDisk = 30, WebServerStatus = 31, BeforeClose = 32,
    FailedToStartWebServer = 34, InterceptedKeyPress = 35, PaneRenderReport = 36, UserAction = 37,
    ActionComplete = 38, CwdChanged = 39, AvailableLayoutInfo = 40, PluginConfigurationChanged = 41,
    HighlightClicked = 42, PaneRenderReportWithAnsi = 43, InitialKeybinds = 44, CommandChanged = 45,
    HostTerminalThemeChanged = 46,
};

enum class PermissionType : std::int32_t {
    ReadApplicationState, ChangeApplicationState, OpenFiles, RunCommands, OpenTerminalsOrPlugins, WriteToStdin,
    WebAccess, ReadCliPipes, MessageAndLaunchOtherPlugins, Reconfigure, FullHdAccess, StartWebServer,
    InterceptInput, ReadPaneContents, RunActionsAsUser, WriteToClipboard, ReadSessionEnvironmentVariables,
};

enum class InputMode : std::int32_t {
    Normal, Locked, Resize, Pane, Tab, Scroll, EnterSearch, Search, RenameTab, RenamePane, Session, Move,
    Prompt, Tmux,
};
std::string_view mode_name(InputMode mode);

struct TabInfo {
    std::uint32_t position = 0;
    std::string name;
    bool active = false;
    std::uint32_t panes_to_hide = 0;
    bool is_fullscreen_active = false;
    bool is_sync_panes_active = false;
    bool are_floating_panes_visible = false;
    std::vector<std::uint32_t> other_focused_clients;
    std::optional<std::string> active_swap_layout_name;
    bool is_swap_layout_dirty = false;
    std::uint32_t tab_id = 0;
    bool has_bell_notification = false;
};

struct ModeInfo {
    InputMode mode = InputMode::Normal;
    std::optional<std::string> session_name;
    std::optional<InputMode> base_mode;
};

struct Key {
    // The character for a character key; otherwise the named key's number
    // (0 PageDown .. 10 Insert, 11..22 F1..F12, 23 Tab, 24 Esc, ..., 31 Enter).
    std::optional<char32_t> character;
    std::optional<std::uint32_t> named;
    bool ctrl = false, alt = false, shift = false, super = false;

    bool is_char(char32_t c) const { return character && *character == c && !ctrl && !alt && !super; }
    static constexpr std::uint32_t LEFT = 2, DOWN = 3, UP = 4, RIGHT = 5, BACKSPACE = 8, TAB = 23, ESC = 24,
                                   ENTER = 31;
    bool is_named(std::uint32_t n) const { return named && *named == n; }
};

struct Mouse {
    // 0 ScrollUp, 1 ScrollDown, 2 LeftClick, 3 RightClick, 4 Hold, 5 Release, 6 Hover, 7 MiddleClick.
    std::uint32_t kind = 0;
    std::uint32_t lines = 0;
    std::int64_t line = 0;
    std::int64_t column = 0;
};

struct Event {
    EventType type = EventType::ModeUpdate;
    ModeInfo mode;                  // ModeUpdate
    std::vector<TabInfo> tabs;      // TabUpdate
    Key key;                        // Key, InterceptedKeyPress
    Mouse mouse;                    // Mouse
    float seconds = 0;              // Timer
    bool flag = false;              // Visible; PermissionRequestResult: granted
    std::string name, payload;      // CustomMessage; PastedText in payload
};

// The event, or the reason it was refused.
struct DecodedEvent {
    std::optional<Event> event;
    std::string error;
};
DecodedEvent decode_event(std::span<const std::uint8_t> bytes);

struct PipeMessage {
    std::string name;
    std::optional<std::string> payload;
    std::map<std::string, std::string> args;
    bool is_private = false;
};

// Standard streams.
std::optional<std::vector<std::uint8_t>> bytes_from_stdin();
void object_to_stdout(std::span<const std::uint8_t> bytes);
void print(std::string_view text);

// Commands.
void run_command(std::int32_t name, const wire::Writer* payload_owner, std::uint32_t payload_field);
void subscribe(std::initializer_list<EventType> events);
void unsubscribe(std::initializer_list<EventType> events);
void set_selectable(bool selectable);
void request_permission(std::initializer_list<PermissionType> permissions);
void switch_tab_to(std::uint32_t position);
void switch_to_mode(InputMode mode);
void report_panic(std::string_view message);
void set_timeout(double seconds);
void hide_self();
void show_self(bool should_float_if_hidden);
void close_self();

struct PluginIds {
    std::int32_t plugin_id = 0;
    std::int32_t korrin_pid = 0;
    std::string initial_cwd;
    std::uint32_t client_id = 0;
};
// Nothing when the host gave no answer.
std::optional<PluginIds> get_plugin_ids();
std::optional<std::string> get_korrin_version();

struct SessionList {
    struct Live {
        std::string name;
        bool is_current = false;
    };
    struct Dead {
        std::string name;
        std::uint64_t age_seconds = 0;
    };
    std::vector<Live> live;
    std::vector<Dead> resurrectable;
    std::string error;  // set when the host could not list them
};
std::optional<SessionList> get_session_list();

// A plugin implements these; KORRIN_TILE_REGISTER_PLUGIN exports them.
class Plugin {
public:
    virtual ~Plugin() = default;
    virtual void load(const std::map<std::string, std::string>& configuration) { (void)configuration; }
    // True asks to be rendered.
    virtual bool update(const Event& event) {
        (void)event;
        return false;
    }
    virtual bool pipe(const PipeMessage& message) {
        (void)message;
        return false;
    }
    virtual void render(std::size_t rows, std::size_t columns) = 0;
};

Plugin& registered_plugin();
void register_plugin(Plugin* plugin);

}  // namespace korrin_tile

#define KORRIN_TILE_REGISTER_PLUGIN(Type)                      \
    namespace {                                                \
    Type korrin_tile_plugin_instance;                          \
    struct KorrinTileRegistrar {                               \
        KorrinTileRegistrar() {                                \
            korrin_tile::register_plugin(&korrin_tile_plugin_instance); \
        }                                                      \
    } korrin_tile_registrar;                                   \
    }
