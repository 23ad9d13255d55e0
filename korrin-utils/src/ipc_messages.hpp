// The messages a server sends to a client, in their domain form, and the
// acknowledgement a kill request expects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "data/pane_id.hpp"
#include "data/session_info.hpp"
#include "ipc.hpp"

namespace korrin {

struct ServerToClientMsg {
    struct Render {
        std::string content;
    };
    struct UnblockInputThread {};
    struct Exit {
        ExitReason exit_reason;
    };
    struct Connected {};
    struct Log {
        std::vector<std::string> lines;
    };
    struct LogError {
        std::vector<std::string> lines;
    };
    struct SwitchSession {
        ConnectToSession connect_to_session;
    };
    struct UnblockCliPipeInput {
        std::string pipe_name;
    };
    struct CliPipeOutput {
        std::string pipe_name;
        std::string output;
    };
    struct QueryTerminalSize {};
    struct StartWebServer {};
    struct RenamedSession {
        std::string name;
    };
    struct ConfigFileUpdated {};
    struct PaneRenderUpdate {
        PaneId pane_id;
        std::vector<std::string> viewport;
        std::optional<std::vector<std::string>> scrollback;
        bool is_initial = false;
    };
    struct SubscribedPaneClosed {
        PaneId pane_id;
    };
    struct ForwardQueryToHost {
        std::uint32_t token = 0;
        std::string query_bytes;
    };
    using Kind = std::variant<Render, UnblockInputThread, Exit, Connected, Log, LogError, SwitchSession,
                              UnblockCliPipeInput, CliPipeOutput, QueryTerminalSize, StartWebServer, RenamedSession,
                              ConfigFileUpdated, PaneRenderUpdate, SubscribedPaneClosed, ForwardQueryToHost>;
    Kind kind;

    // The variant name, with its fields in braces.
    std::string debug() const;
};

// Succeeds for an exit with the reason Normal only.
Status validate_kill_session_ack(const ServerToClientMsg& message);

}  // namespace korrin
