// Kind names of the session threads' instructions, as logs and error
// reports show them.
#include <array>
#include <string>

#include "background_job.hpp"
#include "plugins/plugin_instruction.hpp"
#include "pty_instruction.hpp"
#include "pty_write_instruction.hpp"
#include "server_instruction.hpp"

namespace korrin {

namespace {
template <class V, std::size_t N>
std::string_view kind_name(const V& v, const std::array<std::string_view, N>& names) {
    static_assert(std::variant_size_v<V> == N);
    return names[v.index()];
}

constexpr std::array<std::string_view, 30> PTY_NAMES = {
    "SpawnTerminal",
    "OpenInPlaceEditor",
    "UpdateActivePane",
    "GoToTab",
    "NewTab",
    "OverrideLayout",
    "ClosePane",
    "CloseTab",
    "ReRunCommandInPane",
    "DropToShellInPane",
    "SpawnInPlaceTerminal",
    "DumpLayout",
    "DumpLayoutToPlugin",
    "LogLayoutToHd",
    "SaveSessionToDisk",
    "FillPluginCwd",
    "ListClientsMetadata",
    "Reconfigure",
    "ListClientsToPlugin",
    "ReportPluginCwd",
    "SendSigintToPaneId",
    "SendSigkillToPaneId",
    "GetPanePid",
    "GetPaneRunningCommand",
    "GetPaneCwd",
    "UpdateAndReportCwds",
    "NotifyCwdFromOsc7",
    "CleanupLayoutTerminals",
    "LayoutCommitResolved",
    "Exit"};

constexpr std::array<std::string_view, 5> PTY_WRITE_NAMES = {
    "Write",
    "ResizePty",
    "StartCachingResizes",
    "ApplyCachedResizes",
    "Exit"};

constexpr std::array<std::string_view, 33> SERVER_NAMES = {
    "FirstClientConnected",
    "Render",
    "UnblockInputThread",
    "ClientExit",
    "RemoveClient",
    "Error",
    "KillSession",
    "DetachSession",
    "AttachClient",
    "AttachWatcherClient",
    "ConnStatus",
    "Log",
    "LogError",
    "SwitchSession",
    "RenameSessionSocket",
    "UnblockCliPipeInput",
    "CliPipeOutput",
    "AssociatePipeWithClient",
    "DisconnectAllClientsExcept",
    "ChangeMode",
    "ChangeModeForAllClients",
    "Reconfigure",
    "ConfigWrittenToDisk",
    "FailedToWriteConfigToDisk",
    "RebindKeys",
    "StartWebServer",
    "ShareCurrentSession",
    "StopSharingCurrentSession",
    "SendWebClientsForbidden",
    "WebServerStarted",
    "FailedToStartWebServer",
    "ClearMouseHelpText",
    "ForwardQueryToHost"};

constexpr std::array<std::string_view, 48> PLUGIN_NAMES = {
    "Load",
    "LoadBackgroundPlugin",
    "Update",
    "Unload",
    "Reload",
    "ReloadPluginWithId",
    "Resize",
    "AddClient",
    "RemoveClient",
    "NewTab",
    "OverrideLayout",
    "ResolveLayoutPlugins",
    "ReleaseLayoutPluginsByTransaction",
    "CleanupLayoutPlugins",
    "LayoutPluginActivationFailed",
    "ApplyCachedEvents",
    "ApplyCachedWorkerMessages",
    "PostMessagesToPluginWorker",
    "PostMessageToPlugin",
    "PluginSubscribedToEvents",
    "PermissionRequestResult",
    "DumpLayout",
    "ListClientsMetadata",
    "DumpLayoutToPlugin",
    "LogLayoutToHd",
    "CliPipe",
    "KeybindPipe",
    "CachePluginEvents",
    "MessageFromPlugin",
    "RegisterGuestSurfacePublisher",
    "PublishGuestSurface",
    "UnblockCliPipes",
    "Reconfigure",
    "FailedToWriteConfigToDisk",
    "WatchFilesystem",
    "ListClientsToPlugin",
    "ChangePluginHostDir",
    "WebServerStarted",
    "FailedToStartWebServer",
    "PaneRenderReport",
    "UserInput",
    "LayoutListUpdate",
    "RequestStateUpdateForPlugin",
    "UpdateSessionSaveTime",
    "GetLastSessionSaveTime",
    "DetectPluginConfigChanges",
    "HighlightClicked",
    "Exit"};

constexpr std::array<std::string_view, 18> JOB_NAMES = {
    "DisplayPaneError",
    "AnimatePluginLoading",
    "StopPluginLoadingAnimation",
    "ReportSessionInfo",
    "ReportPluginList",
    "ReportLayoutInfo",
    "ReadAllSessionInfosOnMachine",
    "RunCommand",
    "WebRequest",
    "HighlightPanesWithMessage",
    "RenderToClients",
    "QueryKorrinWebServerStatus",
    "ClearHelpText",
    "FlashPaneBell",
    "StopFlashPaneBell",
    "FlashTabBell",
    "StopFlashTabBell",
    "Exit"};

}  // namespace

std::string_view PtyInstruction::name() const { return kind_name(kind, PTY_NAMES); }

std::string debug_string(const PtyInstruction& instruction) { return std::string(instruction.name()); }

std::string_view PtyWriteInstruction::name() const { return kind_name(kind, PTY_WRITE_NAMES); }

std::string debug_string(const PtyWriteInstruction& instruction) { return std::string(instruction.name()); }

std::string_view ServerInstruction::name() const { return kind_name(kind, SERVER_NAMES); }

std::string debug_string(const ServerInstruction& instruction) { return std::string(instruction.name()); }

std::string_view PluginInstruction::name() const { return kind_name(kind, PLUGIN_NAMES); }

std::string debug_string(const PluginInstruction& instruction) { return std::string(instruction.name()); }

std::string_view background_jobs::BackgroundJob::name() const { return kind_name(kind, JOB_NAMES); }

std::string background_jobs::debug_string(const BackgroundJob& job) { return std::string(job.name()); }



PtyInstruction::PtyInstruction(PtyInstruction&&) noexcept = default;
PtyInstruction& PtyInstruction::operator=(PtyInstruction&&) noexcept = default;
PtyInstruction::~PtyInstruction() = default;
PluginInstruction::PluginInstruction(PluginInstruction&&) noexcept = default;
PluginInstruction& PluginInstruction::operator=(PluginInstruction&&) noexcept = default;
PluginInstruction::~PluginInstruction() = default;
ServerInstruction::ServerInstruction(ServerInstruction&&) noexcept = default;
ServerInstruction& ServerInstruction::operator=(ServerInstruction&&) noexcept = default;
ServerInstruction::~ServerInstruction() = default;
PtyWriteInstruction::PtyWriteInstruction(PtyWriteInstruction&&) noexcept = default;
PtyWriteInstruction& PtyWriteInstruction::operator=(PtyWriteInstruction&&) noexcept = default;
PtyWriteInstruction::~PtyWriteInstruction() = default;

}  // namespace korrin
