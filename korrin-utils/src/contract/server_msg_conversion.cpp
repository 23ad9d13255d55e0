#include "contract/server_msg_conversion.hpp"

#include <charconv>
#include <type_traits>

#include "contract/overload.hpp"

namespace korrin::contract {

namespace {

std::vector<std::string> lines_of(const google::protobuf::RepeatedPtrField<std::string>& lines) {
    return {lines.begin(), lines.end()};
}

Result<ExitReason> exit_reason_from_proto(const wire::ExitMsg& msg) {
    switch (msg.exit_reason()) {
        case 0: return Err(Error::msg("Unspecified exit reason"));
        case 1: return ExitReason{ExitReason::Normal{}};
        case 2: return ExitReason{ExitReason::NormalDetached{}};
        case 3: return ExitReason{ExitReason::ForceDetached{}};
        case 4: return ExitReason{ExitReason::CannotAttach{}};
        case 5: return ExitReason{ExitReason::Disconnect{}};
        case 6: return ExitReason{ExitReason::WebClientsForbidden{}};
        case 7: return ExitReason{ExitReason::Error{msg.has_payload() ? msg.payload() : "Protobuf error"}};
        case 8: {
            if (!msg.has_payload()) return ExitReason{ExitReason::CustomExitStatus{0}};
            const auto& text = msg.payload();
            std::int32_t status = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), status);
            if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
                return Err(Error::msg("Invalid custom exit status: " + text));
            }
            return ExitReason{ExitReason::CustomExitStatus{status}};
        }
        case 9: return ExitReason{ExitReason::KickedByHost{}};
        default: return Err(Error::msg("Invalid exit_reason"));
    }
}

void exit_reason_to_proto(const ExitReason& reason, wire::ExitMsg& out) {
    std::visit(Overload{
                   [&](const ExitReason::Normal&) { out.set_exit_reason(1); },
                   [&](const ExitReason::NormalDetached&) { out.set_exit_reason(2); },
                   [&](const ExitReason::ForceDetached&) { out.set_exit_reason(3); },
                   [&](const ExitReason::CannotAttach&) { out.set_exit_reason(4); },
                   [&](const ExitReason::Disconnect&) { out.set_exit_reason(5); },
                   [&](const ExitReason::WebClientsForbidden&) { out.set_exit_reason(6); },
                   [&](const ExitReason::Error& e) {
                       out.set_exit_reason(7);
                       out.set_payload(e.text);
                   },
                   [&](const ExitReason::CustomExitStatus& s) {
                       out.set_exit_reason(8);
                       out.set_payload(std::to_string(s.status));
                   },
                   [&](const ExitReason::KickedByHost&) { out.set_exit_reason(9); },
               },
               reason.kind);
}

Result<ConnectToSession> connect_from_proto(const wire::ConnectToSession& msg) {
    ConnectToSession out;
    if (msg.has_name()) out.name = msg.name();
    if (msg.has_tab_position()) out.tab_position = msg.tab_position();
    if (msg.has_pane_id()) out.pane_id = std::pair{msg.pane_id().pane_id(), msg.pane_id().is_plugin()};
    if (msg.has_layout()) {
        auto layout = layout_info_from_proto(msg.layout());
        if (!layout) return Err(std::move(layout).error());
        out.layout = std::move(*layout);
    }
    if (msg.has_cwd()) out.cwd = std::filesystem::path(msg.cwd());
    if (msg.has_expected_session_incarnation()) out.expected_session_incarnation = msg.expected_session_incarnation();
    return out;
}

void connect_to_proto(const ConnectToSession& c, wire::ConnectToSession& out) {
    if (c.name) out.set_name(*c.name);
    if (c.tab_position) out.set_tab_position(static_cast<std::uint32_t>(*c.tab_position));
    if (c.pane_id) {
        out.mutable_pane_id()->set_pane_id(c.pane_id->first);
        out.mutable_pane_id()->set_is_plugin(c.pane_id->second);
    }
    if (c.layout) *out.mutable_layout() = layout_info_to_proto(*c.layout);
    if (c.cwd) out.set_cwd(c.cwd->string());
    if (c.expected_session_incarnation) out.set_expected_session_incarnation(*c.expected_session_incarnation);
}

Result<PaneId> required_pane(bool present, const wire::PaneId& msg) {
    if (!present) return Err(Error::msg("Missing pane_id"));
    return pane_id_from_proto(msg);
}

}  // namespace

Result<ServerToClientMsg> server_msg_from_proto(const wire::ServerToClientMsg& msg) {
    using S = ServerToClientMsg;
    using W = wire::ServerToClientMsg;
    switch (msg.message_case()) {
        case W::kRenderMsg: return S{S::Render{msg.render_msg().content()}};
        case W::kUnblockInputThreadMsg: return S{S::UnblockInputThread{}};
        case W::kExitMsg: {
            auto reason = exit_reason_from_proto(msg.exit_msg());
            if (!reason) return Err(std::move(reason).error());
            return S{S::Exit{std::move(*reason)}};
        }
        case W::kConnectedMsg: return S{S::Connected{}};
        case W::kLogMsg: return S{S::Log{lines_of(msg.log_msg().lines())}};
        case W::kLogErrorMsg: return S{S::LogError{lines_of(msg.log_error_msg().lines())}};
        case W::kSwitchSessionMsg: {
            if (!msg.switch_session_msg().has_connect_to_session()) {
                return Err(Error::msg("Missing connect_to_session"));
            }
            auto c = connect_from_proto(msg.switch_session_msg().connect_to_session());
            if (!c) return Err(std::move(c).error());
            return S{S::SwitchSession{std::move(*c)}};
        }
        case W::kUnblockCliPipeInputMsg: return S{S::UnblockCliPipeInput{msg.unblock_cli_pipe_input_msg().pipe_name()}};
        case W::kCliPipeOutputMsg:
            return S{S::CliPipeOutput{msg.cli_pipe_output_msg().pipe_name(), msg.cli_pipe_output_msg().output()}};
        case W::kQueryTerminalSizeMsg: return S{S::QueryTerminalSize{}};
        case W::kStartWebServerMsg: return S{S::StartWebServer{}};
        case W::kRenamedSessionMsg: return S{S::RenamedSession{msg.renamed_session_msg().name()}};
        case W::kConfigFileUpdatedMsg: return S{S::ConfigFileUpdated{}};
        case W::kPaneRenderUpdateMsg: {
            const auto& u = msg.pane_render_update_msg();
            auto pane = required_pane(u.has_pane_id(), u.pane_id());
            if (!pane) return Err(std::move(pane).error());
            S::PaneRenderUpdate out{*pane, lines_of(u.viewport()), std::nullopt, u.is_initial()};
            if (u.has_scrollback()) out.scrollback = lines_of(u.scrollback());
            return S{std::move(out)};
        }
        case W::kSubscribedPaneClosedMsg: {
            const auto& c = msg.subscribed_pane_closed_msg();
            auto pane = required_pane(c.has_pane_id(), c.pane_id());
            if (!pane) return Err(std::move(pane).error());
            return S{S::SubscribedPaneClosed{*pane}};
        }
        case W::kForwardQueryToHostMsg:
            return S{S::ForwardQueryToHost{msg.forward_query_to_host_msg().token(),
                                           msg.forward_query_to_host_msg().query_bytes()}};
        case W::MESSAGE_NOT_SET: break;
    }
    return Err(Error::msg("Empty ServerToClientMsg message"));
}

wire::ServerToClientMsg server_msg_to_proto(const ServerToClientMsg& msg) {
    using S = ServerToClientMsg;
    wire::ServerToClientMsg out;
    std::visit(Overload{
                   [&](const S::Render& m) { out.mutable_render_msg()->set_content(m.content); },
                   [&](const S::UnblockInputThread&) { out.mutable_unblock_input_thread_msg(); },
                   [&](const S::Exit& m) { exit_reason_to_proto(m.exit_reason, *out.mutable_exit_msg()); },
                   [&](const S::Connected&) { out.mutable_connected_msg(); },
                   [&](const S::Log& m) {
                       for (const auto& l : m.lines) out.mutable_log_msg()->add_lines(l);
                       out.mutable_log_msg();
                   },
                   [&](const S::LogError& m) {
                       for (const auto& l : m.lines) out.mutable_log_error_msg()->add_lines(l);
                       out.mutable_log_error_msg();
                   },
                   [&](const S::SwitchSession& m) {
                       connect_to_proto(m.connect_to_session,
                                        *out.mutable_switch_session_msg()->mutable_connect_to_session());
                   },
                   [&](const S::UnblockCliPipeInput& m) {
                       out.mutable_unblock_cli_pipe_input_msg()->set_pipe_name(m.pipe_name);
                   },
                   [&](const S::CliPipeOutput& m) {
                       out.mutable_cli_pipe_output_msg()->set_pipe_name(m.pipe_name);
                       out.mutable_cli_pipe_output_msg()->set_output(m.output);
                   },
                   [&](const S::QueryTerminalSize&) { out.mutable_query_terminal_size_msg(); },
                   [&](const S::StartWebServer&) { out.mutable_start_web_server_msg(); },
                   [&](const S::RenamedSession& m) { out.mutable_renamed_session_msg()->set_name(m.name); },
                   [&](const S::ConfigFileUpdated&) { out.mutable_config_file_updated_msg(); },
                   [&](const S::PaneRenderUpdate& m) {
                       auto* u = out.mutable_pane_render_update_msg();
                       *u->mutable_pane_id() = pane_id_to_proto(m.pane_id);
                       for (const auto& l : m.viewport) u->add_viewport(l);
                       if (m.scrollback) {
                           u->set_has_scrollback(true);
                           for (const auto& l : *m.scrollback) u->add_scrollback(l);
                       }
                       u->set_is_initial(m.is_initial);
                   },
                   [&](const S::SubscribedPaneClosed& m) {
                       *out.mutable_subscribed_pane_closed_msg()->mutable_pane_id() = pane_id_to_proto(m.pane_id);
                   },
                   [&](const S::ForwardQueryToHost& m) {
                       out.mutable_forward_query_to_host_msg()->set_token(m.token);
                       out.mutable_forward_query_to_host_msg()->set_query_bytes(m.query_bytes);
                   },
               },
               msg.kind);
    return out;
}

}  // namespace korrin::contract
