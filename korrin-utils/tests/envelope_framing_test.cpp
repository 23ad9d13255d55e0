#include "contract/envelope_framing.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <thread>

#include "io_error.hpp"
#include "ipc.hpp"

namespace korrin {
namespace {

std::pair<IpcStream, IpcStream> socket_pair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    return {IpcStream(fds[0]), IpcStream(fds[1])};
}

TEST(EnvelopeFraming, BothEnvelopesCrossASocketAsDomainValues) {
    auto [a, b] = socket_pair();
    auto back_a = a.try_clone_stream();
    auto back_b = b.try_clone_stream();
    ASSERT_TRUE(back_a.ok() && back_b.ok());
    IpcSenderWithContext<ClientToServerMsg> to_server(std::move(a));
    IpcReceiverWithContext<ClientToServerMsg> server_rx(std::move(b));
    IpcSenderWithContext<ServerToClientMsg> to_client(std::move(*back_b));
    IpcReceiverWithContext<ServerToClientMsg> client_rx(std::move(*back_a));

    const ClientToServerMsg resize{ClientToServerMsg::TerminalResize{Size{50, 200}}};
    ASSERT_TRUE(to_server.send(resize).ok());
    auto got = server_rx.recv();
    ASSERT_TRUE(got.ok()) << got.error().debug();
    EXPECT_EQ(*got, resize);

    ASSERT_TRUE(to_client.send(ServerToClientMsg{ServerToClientMsg::Render{"\x1b[1;1Hhi"}}).ok());
    auto render = client_rx.recv();
    ASSERT_TRUE(render.ok());
    ASSERT_TRUE(std::holds_alternative<ServerToClientMsg::Render>(render->kind));
    EXPECT_EQ(std::get<ServerToClientMsg::Render>(render->kind).content, "\x1b[1;1Hhi");
}

TEST(EnvelopeFraming, GarbageBodyIsAnErrorNotAValue) {
    auto decoded = decode_message(std::string_view("\xff\xff\xff", 3), std::type_identity<ClientToServerMsg>{});
    EXPECT_FALSE(decoded.ok());
}

TEST(IpcFrames, OversizedBodyIsRefusedBeforeAnythingIsSent) {
    auto [a, b] = socket_pair();
    IpcSender sender(std::move(a));
    IpcReceiver receiver(std::move(b));
    const std::string too_big(MAX_FRAME_LEN + 1, 'x');
    auto sent = sender.send_frame(too_big);
    ASSERT_FALSE(sent.ok());
    EXPECT_NE(sent.error().debug().find("exceeds the limit"), std::string::npos);
    // The stream is still usable: nothing of the refused frame went out.
    ASSERT_TRUE(sender.send_frame("next").ok());
    EXPECT_EQ(*receiver.read_frame(), "next");
}

}  // namespace
}  // namespace korrin

namespace korrin {
namespace {

// Keys beyond the wire's range reach the pane as what the terminal typed,
// through the same encode, decode and conversion path the router uses.
TEST(EnvelopeFraming, KeysTheWireCannotCarryArriveAsWrites) {
    const std::vector<std::uint8_t> typed = {0x1b, '[', '2', '5', '~'};
    for (std::uint8_t f : {13, 20, 255}) {
        const ClientToServerMsg key{ClientToServerMsg::Key{KeyWithModifier(BareKey::function(f), {}), typed, false}};
        auto decoded = decode_message(encode_message(key), std::type_identity<ClientToServerMsg>{});
        ASSERT_TRUE(decoded.ok()) << "F" << int(f) << ": " << decoded.error().debug();
        const auto* action = std::get_if<ClientToServerMsg::Action>(&decoded->kind);
        ASSERT_NE(action, nullptr) << "F" << int(f);
        const auto* write = std::get_if<act::Write>(&action->action.value);
        ASSERT_NE(write, nullptr) << "F" << int(f);
        EXPECT_EQ(write->bytes, typed);
    }
    // A key the wire carries stays a key.
    const ClientToServerMsg f12{ClientToServerMsg::Key{KeyWithModifier(BareKey::function(12), {}), typed, false}};
    auto decoded = decode_message(encode_message(f12), std::type_identity<ClientToServerMsg>{});
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, f12);
}

}  // namespace
}  // namespace korrin
