// The messages a client sends to the session server, in their domain form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "data/keys.hpp"
#include "size_in_pixels.hpp"
#include "data/pane_id.hpp"
#include "data/pane_info.hpp"
#include "data/permissions.hpp"
#include "input/action.hpp"
#include "input/config.hpp"
#include "pane_size.hpp"

namespace korrin {

// What the host terminal told about its pixels; either part may be unknown.
struct PixelDimensions {
    std::optional<SizeInPixels> text_area_size;
    std::optional<SizeInPixels> character_cell_size;
    friend bool operator==(const PixelDimensions&, const PixelDimensions&) = default;
};

struct ColorRegister {
    std::size_t index = 0;
    std::string color;
    friend bool operator==(const ColorRegister&, const ColorRegister&) = default;
};

struct ClientToServerMsg {
    struct DetachSession {
        std::vector<ClientId> client_ids;
        friend bool operator==(const DetachSession&, const DetachSession&) = default;
    };
    struct TerminalPixelDimensions {
        PixelDimensions pixel_dimensions;
        friend bool operator==(const TerminalPixelDimensions&, const TerminalPixelDimensions&) = default;
    };
    struct BackgroundColor {
        std::string color;
        friend bool operator==(const BackgroundColor&, const BackgroundColor&) = default;
    };
    struct ForegroundColor {
        std::string color;
        friend bool operator==(const ForegroundColor&, const ForegroundColor&) = default;
    };
    struct ColorRegisters {
        std::vector<ColorRegister> color_registers;
        friend bool operator==(const ColorRegisters&, const ColorRegisters&) = default;
    };
    struct TerminalResize {
        Size new_size;
        friend bool operator==(const TerminalResize&, const TerminalResize&) = default;
    };
    struct FirstClientConnected {
        CliAssets cli_assets;
        bool is_web_client = false;
        friend bool operator==(const FirstClientConnected&, const FirstClientConnected&) = default;
    };
    struct AttachClient {
        CliAssets cli_assets;
        std::optional<std::size_t> tab_position_to_focus;
        // The pane's number and whether it is a plugin pane.
        std::optional<std::pair<std::uint32_t, bool>> pane_to_focus;
        bool is_web_client = false;
        std::optional<std::string> expected_session_incarnation;
        friend bool operator==(const AttachClient&, const AttachClient&) = default;
    };
    struct AttachWatcherClient {
        Size terminal_size;
        bool is_web_client = false;
        friend bool operator==(const AttachWatcherClient&, const AttachWatcherClient&) = default;
    };
    struct Action {
        korrin::Action action;
        std::optional<std::uint32_t> terminal_id;
        std::optional<ClientId> client_id;
        bool is_cli_client = false;
        friend bool operator==(const Action&, const Action&) = default;
    };
    struct DeclareCaller {
        std::string caller;
        friend bool operator==(const DeclareCaller&, const DeclareCaller&) = default;
    };
    struct DoctorRoutes {
        bool json = false;
        friend bool operator==(const DoctorRoutes&, const DoctorRoutes&) = default;
    };
    struct Key {
        KeyWithModifier key;
        std::vector<std::uint8_t> raw_bytes;
        bool is_kitty_keyboard_protocol = false;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct ClientLeft {
        friend bool operator==(const ClientLeft&, const ClientLeft&) = default;
    };
    struct EndSession {
        friend bool operator==(const EndSession&, const EndSession&) = default;
    };
    struct ConnectionProbe {
        friend bool operator==(const ConnectionProbe&, const ConnectionProbe&) = default;
    };
    struct WebServerStarted {
        std::string base_url;
        friend bool operator==(const WebServerStarted&, const WebServerStarted&) = default;
    };
    struct FailedToStartWebServer {
        std::string error;
        friend bool operator==(const FailedToStartWebServer&, const FailedToStartWebServer&) = default;
    };
    struct SubscribeToPaneRenders {
        std::vector<PaneId> pane_ids;
        std::optional<std::size_t> scrollback;
        bool ansi = false;
        friend bool operator==(const SubscribeToPaneRenders&, const SubscribeToPaneRenders&) = default;
    };
    struct DesktopNotificationResponse {
        std::string raw_bytes;
        friend bool operator==(const DesktopNotificationResponse&, const DesktopNotificationResponse&) = default;
    };
    struct ForwardedReplyFromHost {
        std::uint32_t token = 0;
        std::string reply_bytes;
        friend bool operator==(const ForwardedReplyFromHost&, const ForwardedReplyFromHost&) = default;
    };
    struct HostTerminalThemeChanged {
        HostTerminalThemeMode mode = HostTerminalThemeMode::Dark;
        friend bool operator==(const HostTerminalThemeChanged&, const HostTerminalThemeChanged&) = default;
    };
    using Kind = std::variant<DetachSession, TerminalPixelDimensions, BackgroundColor, ForegroundColor,
                              ColorRegisters, TerminalResize, FirstClientConnected, AttachClient,
                              AttachWatcherClient, Action, DeclareCaller, DoctorRoutes, Key, ClientLeft, EndSession,
                              ConnectionProbe, WebServerStarted, FailedToStartWebServer, SubscribeToPaneRenders,
                              DesktopNotificationResponse, ForwardedReplyFromHost, HostTerminalThemeChanged>;
    Kind kind;
    friend bool operator==(const ClientToServerMsg&, const ClientToServerMsg&) = default;
};

}  // namespace korrin
