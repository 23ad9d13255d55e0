// The messages of the pty thread, which owns every terminal of the session.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "data/command_or_plugin.hpp"
#include "data/pane_id.hpp"
#include "data/session_info.hpp"
#include "input/command.hpp"
#include "input/layout.hpp"
#include "instruction_payloads.hpp"
#include "layout_transaction_types.hpp"
#include "notification_end.hpp"
#include "pane_size.hpp"

namespace korrin {

// The argument list of a terminal's foreground process, or why it is unknown.
using GetPaneRunningCommandResponse = Result<std::vector<std::string>, std::string>;
// A terminal's working folder as bytes, or why it is unknown.
using GetPaneCwdResponse = Result<Bytes, std::string>;

namespace pty_instr {

struct SpawnTerminal {
    std::optional<TerminalAction> terminal_action;
    std::optional<std::string> pane_name;
    NewPanePlacement placement;
    bool start_suppressed = false;
    ClientTabIndexOrPaneId target;
    std::optional<NotificationEnd> completion;
    bool flag = false;
};
struct OpenInPlaceEditor {
    std::filesystem::path file;
    std::optional<std::size_t> line_number;
    ClientTabIndexOrPaneId target;
    std::optional<NotificationEnd> completion;
};
struct UpdateActivePane {
    std::optional<PaneId> pane_id;
    ClientId client_id = 0;
};
struct GoToTab {
    std::uint32_t tab_index = 0;
    ClientId client_id = 0;
};
struct NewTab {
    std::optional<std::filesystem::path> cwd;
    std::optional<TerminalAction> default_shell;
    std::shared_ptr<TiledPaneLayout> tiled_layout;
    std::vector<FloatingPaneLayout> floating_layouts;
    std::size_t tab_index = 0;
    std::uint64_t transaction_id = 0;
    PluginIdsByRun plugin_ids;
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
    std::vector<std::pair<TabLayoutInfo, PluginIdsByRun>> tabs;
    std::uint64_t transaction_id = 0;
    bool retain_existing_terminal_panes = false;
    bool retain_existing_plugin_panes = false;
    ClientId client_id = 0;
    std::optional<NotificationEnd> completion;
    std::shared_ptr<const DurableTabLayoutGeneration> layout_generation;
};
struct ClosePane {
    PaneId pane_id;
    std::optional<NotificationEnd> completion;
};
struct CloseTab {
    std::vector<PaneId> pane_ids;
};
struct ReRunCommandInPane {
    PaneId pane_id;
    RunCommand run_command;
    std::optional<NotificationEnd> completion;
};
struct DropToShellInPane {
    PaneId pane_id;
    std::optional<std::filesystem::path> shell;
    std::optional<std::filesystem::path> working_dir;
    std::optional<NotificationEnd> completion_tx;
};
struct SpawnInPlaceTerminal {
    std::optional<TerminalAction> terminal_action;
    std::optional<std::string> pane_name;
    bool close_replaced_pane = false;
    ClientTabIndexOrPaneId target;
    std::optional<NotificationEnd> completion;
};
struct DumpLayout {
    std::shared_ptr<const SessionLayoutMetadata> session_layout_metadata;
    ClientId client_id = 0;
    std::optional<NotificationEnd> completion;
};
struct DumpLayoutToPlugin {
    std::shared_ptr<const SessionLayoutMetadata> session_layout_metadata;
    std::uint32_t plugin_id = 0;
};
struct LogLayoutToHd {
    std::string session_name;
    std::uint64_t generation = 0;
    std::shared_ptr<const SessionLayoutMetadata> session_layout_metadata;
};
struct SaveSessionToDisk {
    std::string session_name;
    SessionInfo session_info;
    std::shared_ptr<const SessionLayoutMetadata> session_layout_metadata;
    std::uint64_t generation = 0;
    bool is_resurrection = false;
    std::optional<NotificationEnd> completion_tx;
};
struct FillPluginCwd {
    std::optional<bool> should_float;
    bool should_be_open_in_place = false;
    bool skip_cache = false;
    std::optional<std::string> pane_title;
    RunPluginOrAlias run;
    std::size_t tab_index = 0;
    std::optional<PaneId> pane_id_to_replace;
    ClientId client_id = 0;
    Size size;
    bool flag = false;
    std::optional<std::filesystem::path> cwd;
    std::optional<bool> optional_flag;
    std::optional<FloatingPaneCoordinates> floating_pane_coordinates;
    std::optional<NotificationEnd> completion;
};
struct ListClientsMetadata {
    std::shared_ptr<const SessionLayoutMetadata> session_layout_metadata;
    ClientId client_id = 0;
    std::optional<NotificationEnd> completion;
};
struct Reconfigure {
    ClientId client_id = 0;
    std::optional<std::filesystem::path> default_editor;
    std::optional<std::string> post_command_discovery_hook;
};
struct ListClientsToPlugin {
    std::shared_ptr<const SessionLayoutMetadata> session_layout_metadata;
    std::uint32_t plugin_id = 0;
    ClientId client_id = 0;
};
struct ReportPluginCwd {
    std::uint32_t plugin_id = 0;
    std::filesystem::path cwd;
};
struct SendSigintToPaneId {
    PaneId pane_id;
};
struct SendSigkillToPaneId {
    PaneId pane_id;
};
struct GetPanePid {
    PaneId pane_id;
    ReplySender<Result<std::int32_t, std::string>> response_channel;
};
struct GetPaneRunningCommand {
    PaneId pane_id;
    ReplySender<GetPaneRunningCommandResponse> response_channel;
};
struct GetPaneCwd {
    PaneId pane_id;
    ReplySender<GetPaneCwdResponse> response_channel;
};
struct UpdateAndReportCwds {};
struct NotifyCwdFromOsc7 {
    std::uint32_t terminal_id = 0;
    std::filesystem::path cwd;
};
struct CleanupLayoutTerminals {
    std::uint64_t transaction_id = 0;
    std::vector<std::uint32_t> terminal_ids;
    ReplySender<Result<std::vector<std::uint32_t>, std::string>> ack;
};
struct LayoutCommitResolved {
    std::uint64_t transaction_id = 0;
    LayoutCommitOutcome outcome;
    ReplySender<Result<LayoutCommitAck, std::string>> ack;
};
struct Exit {};

}  // namespace pty_instr

struct PtyInstruction {
    using Kind = std::variant<pty_instr::SpawnTerminal, pty_instr::OpenInPlaceEditor, pty_instr::UpdateActivePane,
                              pty_instr::GoToTab, pty_instr::NewTab, pty_instr::OverrideLayout, pty_instr::ClosePane,
                              pty_instr::CloseTab, pty_instr::ReRunCommandInPane, pty_instr::DropToShellInPane,
                              pty_instr::SpawnInPlaceTerminal, pty_instr::DumpLayout, pty_instr::DumpLayoutToPlugin,
                              pty_instr::LogLayoutToHd, pty_instr::SaveSessionToDisk, pty_instr::FillPluginCwd,
                              pty_instr::ListClientsMetadata, pty_instr::Reconfigure, pty_instr::ListClientsToPlugin,
                              pty_instr::ReportPluginCwd, pty_instr::SendSigintToPaneId,
                              pty_instr::SendSigkillToPaneId, pty_instr::GetPanePid, pty_instr::GetPaneRunningCommand,
                              pty_instr::GetPaneCwd, pty_instr::UpdateAndReportCwds, pty_instr::NotifyCwdFromOsc7,
                              pty_instr::CleanupLayoutTerminals, pty_instr::LayoutCommitResolved, pty_instr::Exit>;

    template <class T>
        requires is_variant_alternative_v<std::decay_t<T>, Kind>
    PtyInstruction(T&& v) : kind(std::in_place_type<std::decay_t<T>>, std::forward<T>(v)) {}

    // Out of line, so that only one file pays for the special members of
    // a variant this wide.
    PtyInstruction(PtyInstruction&&) noexcept;
    PtyInstruction& operator=(PtyInstruction&&) noexcept;
    ~PtyInstruction();

    std::string_view name() const;

    Kind kind;
};

std::string debug_string(const PtyInstruction& instruction);

}  // namespace korrin
