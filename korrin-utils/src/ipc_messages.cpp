#include "ipc_messages.hpp"

#include "text_util.hpp"

namespace korrin {

namespace {

std::string list_debug(const std::vector<std::string>& v) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + debug_quote(v[i]);
    return out + "]";
}

}  // namespace

std::string ServerToClientMsg::debug() const {
    using M = ServerToClientMsg;
    struct V {
        std::string operator()(const M::Render& m) const { return "Render { content: " + debug_quote(m.content) + " }"; }
        std::string operator()(const M::UnblockInputThread&) const { return "UnblockInputThread"; }
        std::string operator()(const M::Exit& m) const { return "Exit { exit_reason: " + m.exit_reason.debug() + " }"; }
        std::string operator()(const M::Connected&) const { return "Connected"; }
        std::string operator()(const M::Log& m) const { return "Log { lines: " + list_debug(m.lines) + " }"; }
        std::string operator()(const M::LogError& m) const { return "LogError { lines: " + list_debug(m.lines) + " }"; }
        std::string operator()(const M::SwitchSession& m) const {
            return "SwitchSession { connect_to_session: ConnectToSession { name: " +
                   (m.connect_to_session.name ? "Some(" + debug_quote(*m.connect_to_session.name) + ")"
                                              : std::string("None")) +
                   ", .. } }";
        }
        std::string operator()(const M::UnblockCliPipeInput& m) const {
            return "UnblockCliPipeInput { pipe_name: " + debug_quote(m.pipe_name) + " }";
        }
        std::string operator()(const M::CliPipeOutput& m) const {
            return "CliPipeOutput { pipe_name: " + debug_quote(m.pipe_name) + ", output: " + debug_quote(m.output) + " }";
        }
        std::string operator()(const M::QueryTerminalSize&) const { return "QueryTerminalSize"; }
        std::string operator()(const M::StartWebServer&) const { return "StartWebServer"; }
        std::string operator()(const M::RenamedSession& m) const {
            return "RenamedSession { name: " + debug_quote(m.name) + " }";
        }
        std::string operator()(const M::ConfigFileUpdated&) const { return "ConfigFileUpdated"; }
        std::string operator()(const M::PaneRenderUpdate& m) const {
            return "PaneRenderUpdate { pane_id: " + m.pane_id.debug() + ", viewport: " + list_debug(m.viewport) +
                   ", scrollback: " + (m.scrollback ? "Some(" + list_debug(*m.scrollback) + ")" : std::string("None")) +
                   ", is_initial: " + (m.is_initial ? "true" : "false") + " }";
        }
        std::string operator()(const M::SubscribedPaneClosed& m) const {
            return "SubscribedPaneClosed { pane_id: " + m.pane_id.debug() + " }";
        }
        std::string operator()(const M::ForwardQueryToHost& m) const {
            return "ForwardQueryToHost { token: " + std::to_string(m.token) + ", query_bytes: " +
                   std::to_string(m.query_bytes.size()) + " bytes }";
        }
    };
    return std::visit(V{}, kind);
}

Status validate_kill_session_ack(const ServerToClientMsg& message) {
    if (const auto* exit = std::get_if<ServerToClientMsg::Exit>(&message.kind)) {
        if (std::holds_alternative<ExitReason::Normal>(exit->exit_reason.kind)) return {};
    }
    return Err(io_error(IoErrorKind::InvalidData, "unexpected kill-session acknowledgement: " + message.debug()));
}

}  // namespace korrin
