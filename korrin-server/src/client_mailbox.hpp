// Each client's outgoing path: a bounded mailbox that coalesces renders and
// progress messages, drained by the client's own sender thread, so that a
// slow client never stalls the server.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "data/pane_info.hpp"
#include "ipc.hpp"
#include "ipc_messages.hpp"
#include "result.hpp"

namespace korrin {

inline constexpr std::size_t CLIENT_MAILBOX_CAPACITY = 5000;
inline constexpr std::size_t MAX_PENDING_PIPE_UNBLOCKS = 32;

enum class EnqueueOutcome { Queued, Backpressure, Closed };

struct MailboxState {
    std::deque<ServerToClientMsg> queue;
    std::size_t capacity = CLIENT_MAILBOX_CAPACITY;
    std::size_t in_flight = 0;
    std::set<std::string> pending_pipe_unblocks;
    bool closed = false;
    bool dropped_render = false;
    bool pending_unblock_input = false;
    bool pending_query_terminal_size = false;

    bool has_room() const;
    // Appends owed progress messages while there is room; true if any.
    bool flush_pending_progress();
    bool progress_already_present(const ServerToClientMsg& message) const;
    void clear_pending_progress();
};

class ClientMailbox {
public:
    explicit ClientMailbox(std::size_t capacity = CLIENT_MAILBOX_CAPACITY);

    EnqueueOutcome try_enqueue(ServerToClientMsg message);
    bool take_dropped_render();
    void close();

    // For the sender thread: the next message, or none once closed and empty.
    std::optional<ServerToClientMsg> next();
    void finished_one();
    void fail_and_close();

    std::mutex mu;
    std::condition_variable ready;
    MailboxState state;
};

// The producers' handle of one client; clones share the mailbox. When the
// last clone goes, the mailbox closes and the sender thread ends after
// writing what it holds.
class ClientSender {
public:
    // Starts the thread "ipc-client-{id}" writing to `stream`.
    ClientSender(ClientId client_id, IpcStream stream, std::size_t capacity = CLIENT_MAILBOX_CAPACITY);

    EnqueueOutcome enqueue(ServerToClientMsg message) const { return mailbox_->try_enqueue(std::move(message)); }
    bool take_dropped_render() const { return mailbox_->take_dropped_render(); }
    ClientId client_id() const { return client_id_; }

private:
    struct ProducerGuard {
        std::shared_ptr<ClientMailbox> mailbox;
        ~ProducerGuard() { mailbox->close(); }
    };
    std::shared_ptr<ClientMailbox> mailbox_;
    std::shared_ptr<ProducerGuard> guard_;
    ClientId client_id_ = 0;
};

// True when any link of the error is a client that is too slow.
bool client_send_is_backpressure(const Error& error);

}  // namespace korrin
