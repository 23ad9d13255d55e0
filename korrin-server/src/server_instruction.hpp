// The messages of the session server's control loop.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "data/input_mode.hpp"
#include "data/keys.hpp"
#include "data/pane_info.hpp"
#include "data/session_info.hpp"
#include "instruction_payloads.hpp"
#include "notification_end.hpp"
#include "pane_size.hpp"

namespace korrin {

struct CliAssets;
struct Config;
struct Action;

namespace server_instr {

struct FirstClientConnected {
    std::shared_ptr<CliAssets> cli_assets;
    bool is_web_client = false;
    ClientId client_id = 0;
};
struct Render {
    std::optional<std::map<ClientId, std::string>> output;
};
struct UnblockInputThread {};
struct ClientExit {
    ClientId client_id = 0;
    std::optional<NotificationEnd> completion;
};
struct RemoveClient {
    ClientId client_id = 0;
};
struct Error {
    std::string report;
};
struct KillSession {};
struct DetachSession {
    std::vector<ClientId> client_ids;
    std::optional<NotificationEnd> completion;
};
struct AttachClient {
    std::shared_ptr<CliAssets> cli_assets;
    std::optional<std::size_t> tab_position_to_focus;
    std::optional<std::pair<std::uint32_t, bool>> pane_to_focus;
    bool is_web_client = false;
    ClientId client_id = 0;
};
struct AttachWatcherClient {
    ClientId client_id = 0;
    Size size;
    bool is_web_client = false;
};
struct ConnStatus {
    ClientId client_id = 0;
};
struct Log {
    std::vector<std::string> lines;
    ClientId client_id = 0;
    std::optional<NotificationEnd> completion;
};
struct LogError {
    std::vector<std::string> lines;
    ClientId client_id = 0;
    std::optional<NotificationEnd> completion;
};
struct SwitchSession {
    ConnectToSession connect_to_session;
    ClientId client_id = 0;
    std::optional<NotificationEnd> completion;
};
struct RenameSessionSocket {
    std::filesystem::path new_socket_path;
    ReplySender<Result<void, std::string>> response_channel;
};
struct UnblockCliPipeInput {
    std::string pipe_name;
};
struct CliPipeOutput {
    std::string pipe_name;
    std::string output;
};
struct AssociatePipeWithClient {
    std::string pipe_id;
    ClientId client_id = 0;
};
struct DisconnectAllClientsExcept {
    ClientId client_id = 0;
};
struct ChangeMode {
    ClientId client_id = 0;
    InputMode input_mode{};
};
struct ChangeModeForAllClients {
    InputMode input_mode{};
};
struct Reconfigure {
    ClientId client_id = 0;
    std::string config;
    bool write_config_to_disk = false;
};
struct ConfigWrittenToDisk {
    std::shared_ptr<Config> config;
};
struct FailedToWriteConfigToDisk {
    ClientId client_id = 0;
    std::optional<std::filesystem::path> path;
};
struct RebindKeys {
    ClientId client_id = 0;
    std::vector<std::tuple<InputMode, KeyWithModifier, std::vector<std::shared_ptr<Action>>>> keys_to_rebind;
    std::vector<std::pair<InputMode, KeyWithModifier>> keys_to_unbind;
    bool write_config_to_disk = false;
};
struct StartWebServer {
    ClientId client_id = 0;
};
struct ShareCurrentSession {
    ClientId client_id = 0;
};
struct StopSharingCurrentSession {
    ClientId client_id = 0;
};
struct SendWebClientsForbidden {
    ClientId client_id = 0;
};
struct WebServerStarted {
    std::string base_url;
};
struct FailedToStartWebServer {
    std::string error;
};
struct ClearMouseHelpText {
    ClientId client_id = 0;
};
struct ForwardQueryToHost {
    std::uint32_t token = 0;
    Bytes query;
};

}  // namespace server_instr

struct ServerInstruction {
    using Kind =
        std::variant<server_instr::FirstClientConnected, server_instr::Render, server_instr::UnblockInputThread,
                     server_instr::ClientExit, server_instr::RemoveClient, server_instr::Error,
                     server_instr::KillSession, server_instr::DetachSession, server_instr::AttachClient,
                     server_instr::AttachWatcherClient, server_instr::ConnStatus, server_instr::Log,
                     server_instr::LogError, server_instr::SwitchSession, server_instr::RenameSessionSocket,
                     server_instr::UnblockCliPipeInput, server_instr::CliPipeOutput,
                     server_instr::AssociatePipeWithClient, server_instr::DisconnectAllClientsExcept,
                     server_instr::ChangeMode, server_instr::ChangeModeForAllClients, server_instr::Reconfigure,
                     server_instr::ConfigWrittenToDisk, server_instr::FailedToWriteConfigToDisk,
                     server_instr::RebindKeys, server_instr::StartWebServer, server_instr::ShareCurrentSession,
                     server_instr::StopSharingCurrentSession, server_instr::SendWebClientsForbidden,
                     server_instr::WebServerStarted, server_instr::FailedToStartWebServer,
                     server_instr::ClearMouseHelpText, server_instr::ForwardQueryToHost>;

    template <class T>
        requires is_variant_alternative_v<std::decay_t<T>, Kind>
    ServerInstruction(T&& v) : kind(std::in_place_type<std::decay_t<T>>, std::forward<T>(v)) {}

    // Out of line, so that only one file pays for the special members of
    // a variant this wide.
    ServerInstruction(ServerInstruction&&) noexcept;
    ServerInstruction& operator=(ServerInstruction&&) noexcept;
    ~ServerInstruction();

    std::string_view name() const;

    Kind kind;
};

std::string debug_string(const ServerInstruction& instruction);

}  // namespace korrin
