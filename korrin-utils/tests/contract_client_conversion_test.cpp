// The client-to-server envelope: every member survives conversion, encoding,
// decoding and conversion back; refusals carry their texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract/client_msg_conversion.hpp"
#include "contract/codec.hpp"

namespace korrin::contract {
namespace {

using C = ClientToServerMsg;

Result<C> through_the_wire(const C& msg) {
    auto decoded = decode<wire::ClientToServerMsg>(encode(client_msg_to_proto(msg)));
    if (!decoded) return Err(std::move(decoded).error());
    return client_msg_from_proto(std::move(*decoded));
}

std::string refusal(wire::ClientToServerMsg msg) {
    auto got = client_msg_from_proto(std::move(msg));
    return got ? std::string("accepted") : got.error().display();
}

TEST(ContractClientConversion, EveryMemberRoundTripsThroughTheWire) {
    KeyWithModifier key(BareKey::character(U'a'), {});
    key.key_modifiers.insert(KeyModifier::Ctrl);
    CliAssets assets;
    assets.config_file_path = std::filesystem::path("/c/config.kdl");
    assets.should_ignore_config = true;
    assets.terminal_window_size = Size{24, 80};
    assets.is_debug = true;
    assets.client_identity = "cli";
    const std::vector<C> messages = {
        C{C::FirstClientConnected{assets, true}},
        C{C::FirstClientConnected{CliAssets{}, false}},
        C{C::AttachClient{assets, 3, std::pair<std::uint32_t, bool>{7, true}, false, "incarnation"}},
        C{C::AttachClient{assets, std::nullopt, std::nullopt, true, std::nullopt}},
        C{C::DetachSession{{1, 65535, 0}}},
        C{C::DetachSession{}},
        C{C::TerminalPixelDimensions{PixelDimensions{SizeInPixels{800, 600}, std::nullopt}}},
        C{C::TerminalPixelDimensions{PixelDimensions{std::nullopt, SizeInPixels{8, 16}}}},
        C{C::BackgroundColor{"rgb:0000/0000/0000"}},
        C{C::ForegroundColor{""}},
        C{C::ColorRegisters{{ColorRegister{0, "#000"}, ColorRegister{255, "#fff"}}}},
        C{C::TerminalResize{Size{24, 80}}},
        C{C::AttachWatcherClient{Size{1, 2}, true}},
        C{C::Action{Action(act::GoToTab{3}), 7u, ClientId{65535}, true}},
        C{C::Action{Action(act::Quit{}), std::nullopt, std::nullopt, false}},
        C{C::DeclareCaller{"hy-server"}},
        C{C::DoctorRoutes{true}},
        C{C::Key{key, {0x01, 0xff}, true}},
        C{C::ClientLeft{}},
        C{C::EndSession{}},
        C{C::ConnectionProbe{}},
        C{C::WebServerStarted{"http://127.0.0.1:8082"}},
        C{C::FailedToStartWebServer{"port taken"}},
        C{C::SubscribeToPaneRenders{{PaneId::terminal(1), PaneId::plugin(2)}, 100, true}},
        C{C::SubscribeToPaneRenders{}},
        C{C::DesktopNotificationResponse{std::string("\0\x01", 2)}},
        C{C::ForwardedReplyFromHost{42, "\x1b]11;rgb:0/0/0\x07"}},
        C{C::HostTerminalThemeChanged{HostTerminalThemeMode::Dark}},
        C{C::HostTerminalThemeChanged{HostTerminalThemeMode::Light}},
    };
    for (const auto& m : messages) {
        auto back = through_the_wire(m);
        ASSERT_TRUE(back.ok()) << m.kind.index() << ": " << back.error().display();
        EXPECT_EQ(*back, m) << m.kind.index();
    }
}

TEST(ContractClientConversion, MembersTakeTheirNumbers) {
    const std::vector<std::pair<C, int>> numbered = {
        {C{C::ClientLeft{}}, 11}, {C{C::EndSession{}}, 12}, {C{C::ConnectionProbe{}}, 13},
        {C{C::DeclareCaller{}}, 21}, {C{C::DoctorRoutes{}}, 22}, {C{C::Action{}}, 9},
    };
    for (const auto& [m, tag] : numbered) EXPECT_EQ(int(client_msg_to_proto(m).message_case()), tag);
    // The theme is numbered from zero.
    EXPECT_EQ(client_msg_to_proto(C{C::HostTerminalThemeChanged{HostTerminalThemeMode::Dark}})
                  .host_terminal_theme_changed_msg()
                  .mode(),
              0);
}

TEST(ContractClientConversion, RefusalsCarryTheirText) {
    struct Case {
        const char* name;
        wire::ClientToServerMsg msg;
        std::string text;
    };
    std::vector<Case> cases;
    const auto add = [&](const char* name, auto fill, std::string text) {
        wire::ClientToServerMsg msg;
        fill(msg);
        cases.push_back({name, std::move(msg), std::move(text)});
    };
    add("empty", [](wire::ClientToServerMsg&) {}, "Empty ClientToServerMsg message");
    add("no action", [](wire::ClientToServerMsg& m) { m.mutable_action_msg(); }, "Missing action");
    add("empty action", [](wire::ClientToServerMsg& m) { m.mutable_action_msg()->mutable_action(); },
        "Action missing action_type");
    add("no key", [](wire::ClientToServerMsg& m) { m.mutable_key_msg(); }, "Missing key");
    add("key 0", [](wire::ClientToServerMsg& m) { m.mutable_key_msg()->mutable_key(); }, "Unspecified bare key");
    add("raw byte above 255",
        [](wire::ClientToServerMsg& m) {
            m.mutable_key_msg()->mutable_key()->set_bare_key(1);
            m.mutable_key_msg()->add_raw_bytes(256);
        },
        "Invalid byte value: 256");
    add("no pixels", [](wire::ClientToServerMsg& m) { m.mutable_terminal_pixel_dimensions_msg(); },
        "Missing pixel_dimensions");
    add("no size", [](wire::ClientToServerMsg& m) { m.mutable_terminal_resize_msg(); }, "Missing new_size");
    add("no watcher size", [](wire::ClientToServerMsg& m) { m.mutable_attach_watcher_client_msg(); },
        "Missing terminal_size");
    add("first client without assets", [](wire::ClientToServerMsg& m) { m.mutable_first_client_connected_msg(); },
        "Missing cli_assets");
    add("attach without assets", [](wire::ClientToServerMsg& m) { m.mutable_attach_client_msg(); },
        "Missing cli_assets");
    add("theme 2", [](wire::ClientToServerMsg& m) { m.mutable_host_terminal_theme_changed_msg()->set_mode(2); },
        "Unknown HostTerminalThemeIndication: 2");
    add("subscription with an empty pane",
        [](wire::ClientToServerMsg& m) {
            m.mutable_subscribe_to_pane_renders_msg()->add_pane_ids()->set_terminal(1);
            m.mutable_subscribe_to_pane_renders_msg()->add_pane_ids();
        },
        "PaneId missing pane_type");
    // Client ids are 16-bit: a larger one would name another client.
    add("detach client 65537",
        [](wire::ClientToServerMsg& m) {
            m.mutable_detach_session_msg()->add_client_ids(1);
            m.mutable_detach_session_msg()->add_client_ids(65537);
        },
        "Invalid client id: 65537");
    add("action from client 65536",
        [](wire::ClientToServerMsg& m) {
            m.mutable_action_msg()->mutable_action()->mutable_quit_action();
            m.mutable_action_msg()->set_client_id(65536);
        },
        "Invalid client id: 65536");
    for (auto& c : cases) EXPECT_EQ(refusal(std::move(c.msg)), c.text) << c.name;
}

TEST(ContractClientConversion, TheHighestClientIdIsKept) {
    wire::ClientToServerMsg detach;
    detach.mutable_detach_session_msg()->add_client_ids(65535);
    auto back = client_msg_from_proto(detach);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(std::get<C::DetachSession>(back->kind).client_ids, std::vector<ClientId>{65535});
}

}  // namespace
}  // namespace korrin::contract
