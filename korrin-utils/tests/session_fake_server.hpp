// A stand-in session server for registry tests: listens on a socket through
// the lease, and answers each connection's first message with a script.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "client_to_server_msg.hpp"
#include "contract.pb.h"
#include "contract/client_msg_conversion.hpp"
#include "contract/codec.hpp"
#include "contract/server_msg_conversion.hpp"
#include "ipc.hpp"
#include "ipc_messages.hpp"
#include "sessions.hpp"

namespace korrin::testing {

inline std::string server_frame(const ServerToClientMsg& msg) {
    std::string body = contract::encode(contract::server_msg_to_proto(msg));
    std::string frame(4, '\0');
    auto n = static_cast<std::uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>((n >> (8 * i)) & 0xff);
    return frame + body;
}

// What the server does with a connection after reading its first frame.
enum class Script { AnswerConnected, UnblockThenExit, CloseWithoutAnswer, Silent };

class FakeServer {
public:
    FakeServer(const std::filesystem::path& socket_path, Script script) : script_(script) {
        auto lease = sessions::SessionSocketLease::acquire(socket_path);
        if (!lease) return;
        lease_.emplace(std::move(*lease));
        auto listener = lease_->bind_owned_listener();
        if (!listener) return;
        listener_ = std::move(*listener);
        thread_ = std::thread([this] { run(); });
    }
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;
    ~FakeServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (lease_) (void)lease_->remove_if_owned();
    }
    bool running() const { return listener_.valid(); }
    sessions::SessionSocketLease& lease() { return *lease_; }
    std::vector<ClientToServerMsg> received() {
        std::lock_guard lock(mu_);
        return received_;
    }

private:
    void run() {
        std::vector<IpcStream> held;
        while (!stop_) {
            pollfd p{listener_.fd(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            auto conn = listener_.accept();
            if (!conn) continue;
            auto clone = conn->try_clone_stream();
            if (!clone) continue;
            IpcReceiver receiver(std::move(clone.value()));
            auto body = receiver.read_frame();
            if (body) {
                auto wire = contract::decode<korrin::wire::ClientToServerMsg>(*body);
                if (wire) {
                    auto msg = contract::client_msg_from_proto(std::move(*wire));
                    if (msg) {
                        std::lock_guard lock(mu_);
                        received_.push_back(std::move(*msg));
                    }
                }
            }
            std::string reply;
            switch (script_) {
                case Script::AnswerConnected: reply = server_frame({ServerToClientMsg::Connected{}}); break;
                case Script::UnblockThenExit:
                    reply = server_frame({ServerToClientMsg::UnblockInputThread{}}) +
                            server_frame({ServerToClientMsg::Exit{ExitReason{ExitReason::Normal{}}}});
                    break;
                case Script::CloseWithoutAnswer: break;
                case Script::Silent: held.push_back(std::move(*conn)); continue;
            }
            if (!reply.empty()) (void)conn->write_all(reply.data(), reply.size());
        }
    }

    Script script_;
    std::optional<sessions::SessionSocketLease> lease_;
    sessions::OwnedListener listener_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::vector<ClientToServerMsg> received_;
};

}  // namespace korrin::testing
