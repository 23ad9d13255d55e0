// A client's sender thread delivers what is queued for it, in order, and
// says goodbye only once the client is let go.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <memory>

#include "client_mailbox.hpp"
#include "contract/envelope_framing.hpp"
#include "ipc.hpp"

namespace korrin {
namespace {

TEST(ClientSender, DeliversQueuedMessagesThenDisconnectsWhenDropped) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    IpcReceiverWithContext<ServerToClientMsg> client(IpcStream{fds[1]});
    auto sender = std::make_unique<ClientSender>(ClientId{1}, IpcStream{fds[0]});
    EXPECT_EQ(sender->enqueue(ServerToClientMsg{ServerToClientMsg::Connected{}}), EnqueueOutcome::Queued);
    EXPECT_EQ(sender->enqueue(ServerToClientMsg{ServerToClientMsg::Render{"frame"}}), EnqueueOutcome::Queued);

    auto first = client.recv();
    ASSERT_TRUE(first.ok()) << first.error().debug();
    EXPECT_TRUE(std::holds_alternative<ServerToClientMsg::Connected>(first->kind));
    auto second = client.recv();
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(std::holds_alternative<ServerToClientMsg::Render>(second->kind));
    EXPECT_EQ(std::get<ServerToClientMsg::Render>(second->kind).content, "frame");

    sender.reset();
    auto last = client.recv();
    ASSERT_TRUE(last.ok());
    ASSERT_TRUE(std::holds_alternative<ServerToClientMsg::Exit>(last->kind));
}

}  // namespace
}  // namespace korrin
