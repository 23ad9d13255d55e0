// The one message type of the background-jobs thread: work that must not
// block the thread that asks for it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "data/pane_id.hpp"
#include "data/permissions.hpp"
#include "data/session_info.hpp"
#include "input/layout.hpp"
#include "instruction_payloads.hpp"

namespace korrin {

namespace background_jobs {

// The latest serialised layout of a session, for persistence.
struct SessionLayoutSnapshot {
    std::string session_name;
    std::uint64_t generation = 0;
    // The layout document and the pane contents by file name; an empty
    // document means there is nothing to write.
    std::pair<std::string, std::map<std::string, std::string>> layout;
    friend bool operator==(const SessionLayoutSnapshot&, const SessionLayoutSnapshot&) = default;
};

namespace job {
struct DisplayPaneError {
    std::vector<PaneId> pane_ids;
    std::string text;
    friend bool operator==(const DisplayPaneError&, const DisplayPaneError&) = default;
};
struct AnimatePluginLoading {
    std::uint32_t plugin_id = 0;
    friend bool operator==(const AnimatePluginLoading&, const AnimatePluginLoading&) = default;
};
struct StopPluginLoadingAnimation {
    std::uint32_t plugin_id = 0;
    friend bool operator==(const StopPluginLoadingAnimation&, const StopPluginLoadingAnimation&) = default;
};
struct ReportSessionInfo {
    std::string session_name;
    SessionInfo session_info;
    bool keep_rail_order = false;
    friend bool operator==(const ReportSessionInfo&, const ReportSessionInfo&) = default;
};
struct ReportPluginList {
    // Shared so that copying a job stays cheap; compared by contents.
    std::shared_ptr<const std::map<std::uint32_t, RunPlugin>> plugins;
    friend bool operator==(const ReportPluginList& a, const ReportPluginList& b) {
        if (a.plugins == b.plugins) return true;
        return a.plugins && b.plugins && *a.plugins == *b.plugins;
    }
};
struct ReportLayoutInfo {
    SessionLayoutSnapshot snapshot;
    friend bool operator==(const ReportLayoutInfo&, const ReportLayoutInfo&) = default;
};
struct ReadAllSessionInfosOnMachine {
    friend bool operator==(const ReadAllSessionInfosOnMachine&, const ReadAllSessionInfosOnMachine&) = default;
};
struct RunCommand {
    std::uint32_t plugin_id = 0;
    ClientId client_id = 0;
    std::string command;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::filesystem::path cwd;
    std::map<std::string, std::string> context;
    friend bool operator==(const RunCommand&, const RunCommand&) = default;
};
struct WebRequest {
    std::uint32_t plugin_id = 0;
    ClientId client_id = 0;
    std::string url;
    HttpVerb verb = HttpVerb::Get;
    std::map<std::string, std::string> headers;
    Bytes body;
    std::map<std::string, std::string> context;
    friend bool operator==(const WebRequest&, const WebRequest&) = default;
};
struct HighlightPanesWithMessage {
    std::vector<PaneId> pane_ids;
    std::string text;
    friend bool operator==(const HighlightPanesWithMessage&, const HighlightPanesWithMessage&) = default;
};
struct RenderToClients {
    friend bool operator==(const RenderToClients&, const RenderToClients&) = default;
};
struct QueryKorrinWebServerStatus {
    friend bool operator==(const QueryKorrinWebServerStatus&, const QueryKorrinWebServerStatus&) = default;
};
struct ClearHelpText {
    ClientId client_id = 0;
    friend bool operator==(const ClearHelpText&, const ClearHelpText&) = default;
};
struct FlashPaneBell {
    std::vector<PaneId> pane_ids;
    friend bool operator==(const FlashPaneBell&, const FlashPaneBell&) = default;
};
struct StopFlashPaneBell {
    std::vector<PaneId> pane_ids;
    friend bool operator==(const StopFlashPaneBell&, const StopFlashPaneBell&) = default;
};
struct FlashTabBell {
    std::size_t tab_index = 0;
    friend bool operator==(const FlashTabBell&, const FlashTabBell&) = default;
};
struct StopFlashTabBell {
    std::size_t tab_index = 0;
    friend bool operator==(const StopFlashTabBell&, const StopFlashTabBell&) = default;
};
struct Exit {
    friend bool operator==(const Exit&, const Exit&) = default;
};
}  // namespace job

struct BackgroundJob {
    using Kind = std::variant<job::DisplayPaneError, job::AnimatePluginLoading, job::StopPluginLoadingAnimation,
                              job::ReportSessionInfo, job::ReportPluginList, job::ReportLayoutInfo,
                              job::ReadAllSessionInfosOnMachine, job::RunCommand, job::WebRequest,
                              job::HighlightPanesWithMessage, job::RenderToClients, job::QueryKorrinWebServerStatus,
                              job::ClearHelpText, job::FlashPaneBell, job::StopFlashPaneBell, job::FlashTabBell,
                              job::StopFlashTabBell, job::Exit>;

    template <class T>
        requires is_variant_alternative_v<std::decay_t<T>, Kind>
    BackgroundJob(T&& v) : kind(std::in_place_type<std::decay_t<T>>, std::forward<T>(v)) {}

    std::string_view name() const;
    friend bool operator==(const BackgroundJob&, const BackgroundJob&) = default;

    Kind kind;
};

std::string debug_string(const BackgroundJob& job);

}  // namespace background_jobs

using background_jobs::BackgroundJob;

}  // namespace korrin
