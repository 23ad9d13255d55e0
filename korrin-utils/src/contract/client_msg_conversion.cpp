#include "contract/client_msg_conversion.hpp"

#include "contract/action_conversion.hpp"
#include "contract/action_conversion_parts.hpp"
#include "contract/cli_assets_conversion.hpp"
#include "contract/key_conversion.hpp"
#include "contract/number_conversion.hpp"
#include "contract/overload.hpp"
#include "contract/server_msg_conversion.hpp"

namespace korrin::contract {

using C = ClientToServerMsg;

namespace {

Size size_from_proto(const wire::Size& s) {
    return Size{s.rows(), s.cols()};
}

void size_to_proto(const Size& s, wire::Size& out) {
    out.set_rows(low_32_bits(s.rows));
    out.set_cols(low_32_bits(s.cols));
}

std::optional<SizeInPixels> pixels_from_proto(bool present, const wire::SizeInPixels& s) {
    if (!present) return std::nullopt;
    return SizeInPixels{s.width(), s.height()};
}

void pixels_to_proto(const std::optional<SizeInPixels>& s, wire::SizeInPixels* (wire::PixelDimensions::*field)(),
                     wire::PixelDimensions& out) {
    if (!s) return;
    auto* p = (out.*field)();
    p->set_width(low_32_bits(s->width));
    p->set_height(low_32_bits(s->height));
}

Result<C> detach_from_proto(const wire::DetachSessionMsg& msg) {
    C::DetachSession out;
    out.client_ids.reserve(std::size_t(msg.client_ids_size()));
    for (const auto n : msg.client_ids()) {
        KORRIN_WIRE_TRY(id, client_id_from_proto_u32(n));
        out.client_ids.push_back(id);
    }
    return C{std::move(out)};
}

Result<C> action_msg_from_proto(wire::ActionMsg& msg) {
    if (!msg.has_action()) return Err(Error::msg("Missing action"));
    KORRIN_WIRE_TRY(action, action_from_proto(std::move(*msg.mutable_action())));
    C::Action out{std::move(action), std::nullopt, std::nullopt, msg.is_cli_client()};
    if (msg.has_terminal_id()) out.terminal_id = msg.terminal_id();
    if (msg.has_client_id()) {
        KORRIN_WIRE_TRY(client, client_id_from_proto_u32(msg.client_id()));
        out.client_id = client;
    }
    return C{std::move(out)};
}

Result<C> key_msg_from_proto(const wire::KeyMsg& msg) {
    if (!msg.has_key()) return Err(Error::msg("Missing key"));
    KORRIN_WIRE_TRY(key, key_from_proto(msg.key()));
    KORRIN_WIRE_TRY(raw, bytes_from_wire(msg.raw_bytes()));
    return C{C::Key{std::move(key), std::move(raw), msg.is_kitty_keyboard_protocol()}};
}

Result<C> first_client_from_proto(wire::FirstClientConnectedMsg& msg) {
    if (!msg.has_cli_assets()) return Err(Error::msg("Missing cli_assets"));
    KORRIN_WIRE_TRY(assets, cli_assets_from_proto(msg.cli_assets()));
    return C{C::FirstClientConnected{std::move(assets), msg.is_web_client()}};
}

Result<C> attach_from_proto(wire::AttachClientMsg& msg) {
    if (!msg.has_cli_assets()) return Err(Error::msg("Missing cli_assets"));
    KORRIN_WIRE_TRY(assets, cli_assets_from_proto(msg.cli_assets()));
    C::AttachClient out;
    out.cli_assets = std::move(assets);
    if (msg.has_tab_position_to_focus()) out.tab_position_to_focus = msg.tab_position_to_focus();
    if (msg.has_pane_to_focus()) out.pane_to_focus = std::pair{msg.pane_to_focus().pane_id(), msg.pane_to_focus().is_plugin()};
    out.is_web_client = msg.is_web_client();
    out.expected_session_incarnation =
        KORRIN_TAKE_OPTIONAL(msg, expected_session_incarnation);
    return C{std::move(out)};
}

Result<C> subscribe_from_proto(const wire::SubscribeToPaneRendersMsg& msg) {
    C::SubscribeToPaneRenders out;
    out.pane_ids.reserve(std::size_t(msg.pane_ids_size()));
    for (const auto& id : msg.pane_ids()) {
        KORRIN_WIRE_TRY(pane, pane_id_from_proto(id));
        out.pane_ids.push_back(pane);
    }
    if (msg.has_scrollback()) out.scrollback = msg.scrollback();
    out.ansi = msg.ansi();
    return C{std::move(out)};
}

}  // namespace

Result<ClientToServerMsg> client_msg_from_proto(wire::ClientToServerMsg msg) {
    using W = wire::ClientToServerMsg;
    switch (msg.message_case()) {
        case W::kDetachSessionMsg: return detach_from_proto(msg.detach_session_msg());
        case W::kTerminalPixelDimensionsMsg: {
            const auto& m = msg.terminal_pixel_dimensions_msg();
            if (!m.has_pixel_dimensions()) return Err(Error::msg("Missing pixel_dimensions"));
            const auto& d = m.pixel_dimensions();
            return C{C::TerminalPixelDimensions{
                PixelDimensions{pixels_from_proto(d.has_text_area_size(), d.text_area_size()),
                                pixels_from_proto(d.has_character_cell_size(), d.character_cell_size())}}};
        }
        case W::kBackgroundColorMsg:
            return C{C::BackgroundColor{std::move(*msg.mutable_background_color_msg()->mutable_color())}};
        case W::kForegroundColorMsg:
            return C{C::ForegroundColor{std::move(*msg.mutable_foreground_color_msg()->mutable_color())}};
        case W::kColorRegistersMsg: {
            C::ColorRegisters out;
            for (auto& r : *msg.mutable_color_registers_msg()->mutable_color_registers()) {
                out.color_registers.push_back(ColorRegister{r.index(), std::move(*r.mutable_color())});
            }
            return C{std::move(out)};
        }
        case W::kTerminalResizeMsg: {
            const auto& m = msg.terminal_resize_msg();
            if (!m.has_new_size()) return Err(Error::msg("Missing new_size"));
            return C{C::TerminalResize{size_from_proto(m.new_size())}};
        }
        case W::kFirstClientConnectedMsg: return first_client_from_proto(*msg.mutable_first_client_connected_msg());
        case W::kAttachClientMsg: return attach_from_proto(*msg.mutable_attach_client_msg());
        case W::kActionMsg: return action_msg_from_proto(*msg.mutable_action_msg());
        case W::kKeyMsg: return key_msg_from_proto(msg.key_msg());
        case W::kClientExitedMsg: return C{C::ClientLeft{}};
        case W::kKillSessionMsg: return C{C::EndSession{}};
        case W::kConnStatusMsg: return C{C::ConnectionProbe{}};
        case W::kWebServerStartedMsg:
            return C{C::WebServerStarted{std::move(*msg.mutable_web_server_started_msg()->mutable_base_url())}};
        case W::kFailedToStartWebServerMsg:
            return C{C::FailedToStartWebServer{std::move(*msg.mutable_failed_to_start_web_server_msg()->mutable_error())}};
        case W::kAttachWatcherClientMsg: {
            const auto& m = msg.attach_watcher_client_msg();
            if (!m.has_terminal_size()) return Err(Error::msg("Missing terminal_size"));
            return C{C::AttachWatcherClient{size_from_proto(m.terminal_size()), m.is_web_client()}};
        }
        case W::kSubscribeToPaneRendersMsg: return subscribe_from_proto(msg.subscribe_to_pane_renders_msg());
        case W::kDesktopNotificationResponseMsg:
            return C{C::DesktopNotificationResponse{
                std::move(*msg.mutable_desktop_notification_response_msg()->mutable_raw_bytes())}};
        case W::kForwardedReplyFromHostMsg: {
            auto& m = *msg.mutable_forwarded_reply_from_host_msg();
            return C{C::ForwardedReplyFromHost{m.token(), std::move(*m.mutable_reply_bytes())}};
        }
        case W::kHostTerminalThemeChangedMsg: {
            KORRIN_WIRE_TRY(mode, proto_i32_to_host_theme(msg.host_terminal_theme_changed_msg().mode()));
            return C{C::HostTerminalThemeChanged{mode}};
        }
        case W::kDeclareCallerMsg:
            return C{C::DeclareCaller{std::move(*msg.mutable_declare_caller_msg()->mutable_caller())}};
        case W::kDoctorRoutesMsg: return C{C::DoctorRoutes{msg.doctor_routes_msg().json()}};
        case W::MESSAGE_NOT_SET: break;
    }
    return Err(Error::msg("Empty ClientToServerMsg message"));
}

wire::ClientToServerMsg client_msg_to_proto(const ClientToServerMsg& msg) {
    wire::ClientToServerMsg out;
    std::visit(
        Overload{
            [&](const C::DetachSession& m) {
                auto* d = out.mutable_detach_session_msg();
                for (const auto id : m.client_ids) d->add_client_ids(id);
            },
            [&](const C::TerminalPixelDimensions& m) {
                auto* d = out.mutable_terminal_pixel_dimensions_msg()->mutable_pixel_dimensions();
                pixels_to_proto(m.pixel_dimensions.text_area_size, &wire::PixelDimensions::mutable_text_area_size, *d);
                pixels_to_proto(m.pixel_dimensions.character_cell_size,
                                &wire::PixelDimensions::mutable_character_cell_size, *d);
            },
            [&](const C::BackgroundColor& m) { out.mutable_background_color_msg()->set_color(m.color); },
            [&](const C::ForegroundColor& m) { out.mutable_foreground_color_msg()->set_color(m.color); },
            [&](const C::ColorRegisters& m) {
                auto* d = out.mutable_color_registers_msg();
                for (const auto& r : m.color_registers) {
                    auto* w = d->add_color_registers();
                    w->set_index(low_32_bits(r.index));
                    w->set_color(r.color);
                }
            },
            [&](const C::TerminalResize& m) {
                size_to_proto(m.new_size, *out.mutable_terminal_resize_msg()->mutable_new_size());
            },
            [&](const C::FirstClientConnected& m) {
                auto* d = out.mutable_first_client_connected_msg();
                *d->mutable_cli_assets() = cli_assets_to_proto(m.cli_assets);
                d->set_is_web_client(m.is_web_client);
            },
            [&](const C::AttachClient& m) {
                auto* d = out.mutable_attach_client_msg();
                *d->mutable_cli_assets() = cli_assets_to_proto(m.cli_assets);
                if (m.tab_position_to_focus) d->set_tab_position_to_focus(low_32_bits(*m.tab_position_to_focus));
                if (m.pane_to_focus) {
                    d->mutable_pane_to_focus()->set_pane_id(m.pane_to_focus->first);
                    d->mutable_pane_to_focus()->set_is_plugin(m.pane_to_focus->second);
                }
                d->set_is_web_client(m.is_web_client);
                if (m.expected_session_incarnation) {
                    d->set_expected_session_incarnation(*m.expected_session_incarnation);
                }
            },
            [&](const C::AttachWatcherClient& m) {
                auto* d = out.mutable_attach_watcher_client_msg();
                size_to_proto(m.terminal_size, *d->mutable_terminal_size());
                d->set_is_web_client(m.is_web_client);
            },
            [&](const C::Action& m) {
                auto* d = out.mutable_action_msg();
                *d->mutable_action() = action_to_proto(m.action);
                if (m.terminal_id) d->set_terminal_id(*m.terminal_id);
                if (m.client_id) d->set_client_id(*m.client_id);
                d->set_is_cli_client(m.is_cli_client);
            },
            [&](const C::DeclareCaller& m) { out.mutable_declare_caller_msg()->set_caller(m.caller); },
            [&](const C::DoctorRoutes& m) { out.mutable_doctor_routes_msg()->set_json(m.json); },
            [&](const C::Key& m) {
                auto key = key_to_proto(m.key);
                if (!key) {
                    // A key the wire cannot carry (F13 and beyond) can match
                    // no binding: send what the terminal typed as a write,
                    // so the pane still gets it and the server never sees a
                    // key message without a key.
                    auto* d = out.mutable_action_msg();
                    *d->mutable_action() = action_to_proto(Action{act::Write{
                        std::nullopt, m.raw_bytes, m.is_kitty_keyboard_protocol}});
                    d->set_is_cli_client(false);
                    return;
                }
                auto* d = out.mutable_key_msg();
                *d->mutable_key() = std::move(*key);
                bytes_to_wire(m.raw_bytes, *d->mutable_raw_bytes());
                d->set_is_kitty_keyboard_protocol(m.is_kitty_keyboard_protocol);
            },
            [&](const C::ClientLeft&) { out.mutable_client_exited_msg(); },
            [&](const C::EndSession&) { out.mutable_kill_session_msg(); },
            [&](const C::ConnectionProbe&) { out.mutable_conn_status_msg(); },
            [&](const C::WebServerStarted& m) { out.mutable_web_server_started_msg()->set_base_url(m.base_url); },
            [&](const C::FailedToStartWebServer& m) {
                out.mutable_failed_to_start_web_server_msg()->set_error(m.error);
            },
            [&](const C::SubscribeToPaneRenders& m) {
                auto* d = out.mutable_subscribe_to_pane_renders_msg();
                for (const auto& p : m.pane_ids) *d->add_pane_ids() = pane_id_to_proto(p);
                if (m.scrollback) d->set_scrollback(low_32_bits(*m.scrollback));
                d->set_ansi(m.ansi);
            },
            [&](const C::DesktopNotificationResponse& m) {
                out.mutable_desktop_notification_response_msg()->set_raw_bytes(m.raw_bytes);
            },
            [&](const C::ForwardedReplyFromHost& m) {
                auto* d = out.mutable_forwarded_reply_from_host_msg();
                d->set_token(m.token);
                d->set_reply_bytes(m.reply_bytes);
            },
            [&](const C::HostTerminalThemeChanged& m) {
                out.mutable_host_terminal_theme_changed_msg()->set_mode(host_theme_to_proto_i32(m.mode));
            },
        },
        msg.kind);
    return out;
}

}  // namespace korrin::contract
