// The messages of the plugin thread ("wasm").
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
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "data/command_or_plugin.hpp"
#include "data/event.hpp"
#include "data/input_mode.hpp"
#include "data/layout_info.hpp"
#include "data/pane_id.hpp"
#include "data/permissions.hpp"
#include "data/plugin_names.hpp"
#include "input/command.hpp"
#include "input/layout.hpp"
#include "instruction_payloads.hpp"
#include "layout_transaction_types.hpp"
#include "notification_end.hpp"
#include "pane_size.hpp"

namespace korrin {

struct Action;
struct Keybinds;
struct PluginAliases;
struct MessageToPlugin;

using PluginId = std::uint32_t;
using OrderedTextMap = std::map<std::string, std::string>;

namespace plugin_instr {

struct Load {
    std::optional<bool> should_float;
    bool should_be_open_in_place = false;
    bool flag = false;
    std::optional<std::string> pane_title;
    RunPluginOrAlias run;
    std::optional<std::size_t> tab_index;
    std::optional<PaneId> pane_id_to_replace;
    ClientId client_id = 0;
    Size size;
    std::optional<std::filesystem::path> cwd;
    std::optional<PluginId> cwd_from_plugin;
    bool skip_cache = false;
    std::optional<bool> optional_flag;
    std::optional<FloatingPaneCoordinates> floating_pane_coordinates;
    std::optional<NotificationEnd> completion;
};
struct LoadBackgroundPlugin {
    RunPluginOrAlias run;
    ClientId client_id = 0;
};
struct Update {
    std::vector<std::tuple<std::optional<PluginId>, std::optional<ClientId>, Event>> events;
};
struct Unload {
    PluginId plugin_id = 0;
};
struct Reload {
    std::optional<bool> should_float;
    std::optional<std::string> pane_title;
    RunPluginOrAlias run;
    std::size_t tab_index = 0;
    Size size;
    std::optional<NotificationEnd> completion;
};
struct ReloadPluginWithId {
    PluginId plugin_id = 0;
};
struct Resize {
    PluginId plugin_id = 0;
    std::size_t cols = 0;
    std::size_t rows = 0;
};
struct AddClient {
    ClientId client_id = 0;
};
struct RemoveClient {
    ClientId client_id = 0;
};
struct NewTab {
    std::optional<std::filesystem::path> cwd;
    std::optional<TerminalAction> default_shell;
    TiledPaneLayout tiled_layout;
    std::vector<FloatingPaneLayout> floating_layouts;
    std::size_t tab_index = 0;
    std::uint64_t transaction_id = 0;
    std::optional<std::vector<CommandOrPlugin>> initial_panes;
    bool block_on_first_terminal = false;
    bool should_change_focus_to_new_tab = false;
    std::pair<ClientId, bool> client_id_and_is_web_client;
    std::optional<NotificationEnd> completion;
    std::shared_ptr<const DurableTabLayoutGeneration> layout_generation;
};
struct OverrideLayout {
    std::optional<std::filesystem::path> cwd;
    std::optional<TerminalAction> default_shell;
    std::vector<TabLayoutInfo> tab_layouts;
    std::uint64_t transaction_id = 0;
    bool retain_existing_terminal_panes = false;
    bool retain_existing_plugin_panes = false;
    ClientId client_id = 0;
    std::optional<NotificationEnd> completion;
    std::shared_ptr<const DurableTabLayoutGeneration> layout_generation;
};
struct ResolveLayoutPlugins {
    std::uint64_t transaction_id = 0;
    LayoutPluginResolution resolution;
    std::vector<PluginId> expected_plugin_ids;
    ReplySender<Result<LayoutPluginReceipt, std::string>> ack;
};
struct ReleaseLayoutPluginsByTransaction {
    std::uint64_t transaction_id = 0;
    std::string reason;
    ReplySender<Result<LayoutPluginReceipt, std::string>> ack;
};
struct CleanupLayoutPlugins {
    std::uint64_t transaction_id = 0;
    std::vector<PluginId> plugin_ids;
    ReplySender<Result<std::vector<PluginId>, std::string>> ack;
};
struct LayoutPluginActivationFailed {
    std::uint64_t transaction_id = 0;
    std::vector<PluginId> plugin_ids;
    std::string message;
};
struct ApplyCachedEvents {
    std::vector<PluginId> plugin_ids;
    bool done_receiving_permissions = false;
};
struct ApplyCachedWorkerMessages {
    PluginId plugin_id = 0;
};
struct PostMessagesToPluginWorker {
    PluginId plugin_id = 0;
    ClientId client_id = 0;
    std::string worker_name;
    std::vector<std::pair<std::string, std::string>> messages;
};
struct PostMessageToPlugin {
    PluginId plugin_id = 0;
    ClientId client_id = 0;
    std::string message;
    std::string payload;
};
struct PluginSubscribedToEvents {
    PluginId plugin_id = 0;
    ClientId client_id = 0;
    std::set<EventType> event_types;
};
struct PermissionRequestResult {
    PluginId plugin_id = 0;
    std::optional<ClientId> client_id;
    std::vector<PermissionType> permissions;
    PermissionStatus status = PermissionStatus::Denied;
    std::optional<std::filesystem::path> cache_path;
};
struct DumpLayout {
    std::shared_ptr<const SessionLayoutMetadata> session_layout_metadata;
    ClientId client_id = 0;
    std::optional<NotificationEnd> completion;
};
struct ListClientsMetadata {
    std::shared_ptr<const SessionLayoutMetadata> session_layout_metadata;
    ClientId client_id = 0;
    std::optional<NotificationEnd> completion;
};
struct DumpLayoutToPlugin {
    std::shared_ptr<const SessionLayoutMetadata> session_layout_metadata;
    PluginId plugin_id = 0;
    ReplySender<std::shared_ptr<DumpSessionLayoutResponse>> response_channel;
};
struct LogLayoutToHd {
    std::string session_name;
    std::uint64_t generation = 0;
    std::shared_ptr<const SessionLayoutMetadata> session_layout_metadata;
};
struct PipeFields {
    std::optional<std::string> payload;
    std::optional<std::string> plugin;
    std::optional<OrderedTextMap> args;
    std::optional<OrderedTextMap> configuration;
    std::optional<bool> floating;
    std::optional<PaneId> pane_id_to_replace;
    std::optional<std::string> pane_title;
    std::optional<std::filesystem::path> cwd;
    bool skip_cache = false;
    ClientId cli_client_id = 0;
};
struct CliPipe {
    std::string pipe_id;
    std::string name;
    PipeFields fields;
};
struct KeybindPipe {
    std::string name;
    PipeFields fields;
    std::optional<std::pair<PluginId, ClientId>> plugin_and_client_id;
    std::optional<NotificationEnd> notification_end;
    std::optional<std::pair<std::uint64_t, std::chrono::steady_clock::time_point>> diagnostic_request;
};
struct CachePluginEvents {
    PluginId plugin_id = 0;
};
struct MessageFromPlugin {
    PluginId source_plugin_id = 0;
    ClientId source_client_id = 0;
    std::shared_ptr<MessageToPlugin> message;
};
struct RegisterGuestSurfacePublisher {
    PluginId plugin_id = 0;
    ClientId client_id = 0;
    std::optional<ClientId> origin_cli_client_id;
    std::size_t generation = 0;
};
struct PublishGuestSurface {
    PluginId plugin_id = 0;
    ClientId client_id = 0;
    std::uint64_t generation = 0;
    std::string payload;
    bool require_frame = false;
};
struct UnblockCliPipes {
    std::shared_ptr<std::vector<PluginRenderAsset>> assets;
};
struct Reconfigure {
    ClientId client_id = 0;
    std::shared_ptr<Keybinds> keybinds;
    std::optional<InputMode> default_mode;
    std::optional<TerminalAction> default_shell;
    std::optional<std::filesystem::path> layout_dir;
    bool was_written_to_disk = false;
};
struct FailedToWriteConfigToDisk {
    std::optional<std::filesystem::path> file_path;
};
struct WatchFilesystem {};
struct ListClientsToPlugin {
    std::shared_ptr<const SessionLayoutMetadata> session_layout_metadata;
    PluginId plugin_id = 0;
    ClientId client_id = 0;
};
struct ChangePluginHostDir {
    std::filesystem::path new_host_dir;
    PluginId plugin_id = 0;
    ClientId client_id = 0;
};
struct WebServerStarted {
    std::string base_url;
};
struct FailedToStartWebServer {
    std::string error;
};
struct PaneRenderReport {
    korrin::PaneRenderReport report;
};
struct UserInput {
    ClientId client_id = 0;
    std::shared_ptr<Action> action;
    std::optional<std::uint32_t> terminal_id;
    std::optional<ClientId> cli_client_id;
};
struct LayoutListUpdate {
    std::vector<LayoutInfo> layouts;
    std::vector<LayoutWithError> layouts_with_errors;
};
struct RequestStateUpdateForPlugin {
    PluginId plugin_id = 0;
};
struct UpdateSessionSaveTime {
    std::size_t save_time = 0;
};
struct GetLastSessionSaveTime {
    ReplySender<std::optional<std::uint64_t>> response_channel;
};
struct DetectPluginConfigChanges {
    std::shared_ptr<PluginAliases> aliases;
};
struct HighlightClicked {
    PluginId plugin_id = 0;
    ClientId client_id = 0;
    PaneId pane_id;
    std::string pattern;
    std::string matched_string;
    OrderedTextMap context;
};
struct Exit {};

}  // namespace plugin_instr

struct PluginInstruction {
    using Kind = std::variant<
        plugin_instr::Load, plugin_instr::LoadBackgroundPlugin, plugin_instr::Update, plugin_instr::Unload,
        plugin_instr::Reload, plugin_instr::ReloadPluginWithId, plugin_instr::Resize, plugin_instr::AddClient,
        plugin_instr::RemoveClient, plugin_instr::NewTab, plugin_instr::OverrideLayout,
        plugin_instr::ResolveLayoutPlugins, plugin_instr::ReleaseLayoutPluginsByTransaction,
        plugin_instr::CleanupLayoutPlugins, plugin_instr::LayoutPluginActivationFailed,
        plugin_instr::ApplyCachedEvents, plugin_instr::ApplyCachedWorkerMessages,
        plugin_instr::PostMessagesToPluginWorker, plugin_instr::PostMessageToPlugin,
        plugin_instr::PluginSubscribedToEvents, plugin_instr::PermissionRequestResult, plugin_instr::DumpLayout,
        plugin_instr::ListClientsMetadata, plugin_instr::DumpLayoutToPlugin, plugin_instr::LogLayoutToHd,
        plugin_instr::CliPipe, plugin_instr::KeybindPipe, plugin_instr::CachePluginEvents,
        plugin_instr::MessageFromPlugin, plugin_instr::RegisterGuestSurfacePublisher,
        plugin_instr::PublishGuestSurface, plugin_instr::UnblockCliPipes, plugin_instr::Reconfigure,
        plugin_instr::FailedToWriteConfigToDisk, plugin_instr::WatchFilesystem, plugin_instr::ListClientsToPlugin,
        plugin_instr::ChangePluginHostDir, plugin_instr::WebServerStarted, plugin_instr::FailedToStartWebServer,
        plugin_instr::PaneRenderReport, plugin_instr::UserInput, plugin_instr::LayoutListUpdate,
        plugin_instr::RequestStateUpdateForPlugin, plugin_instr::UpdateSessionSaveTime,
        plugin_instr::GetLastSessionSaveTime, plugin_instr::DetectPluginConfigChanges,
        plugin_instr::HighlightClicked, plugin_instr::Exit>;

    template <class T>
        requires is_variant_alternative_v<std::decay_t<T>, Kind>
    PluginInstruction(T&& v) : kind(std::in_place_type<std::decay_t<T>>, std::forward<T>(v)) {}

    // Out of line, so that only one file pays for the special members of
    // a variant this wide.
    PluginInstruction(PluginInstruction&&) noexcept;
    PluginInstruction& operator=(PluginInstruction&&) noexcept;
    ~PluginInstruction();

    std::string_view name() const;

    Kind kind;
};

std::string debug_string(const PluginInstruction& instruction);

}  // namespace korrin
