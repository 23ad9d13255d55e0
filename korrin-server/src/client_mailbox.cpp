#include "client_mailbox.hpp"

#include <spdlog/spdlog.h>

#include <thread>

#include "errors.hpp"
#include "contract/envelope_framing.hpp"

namespace korrin {

namespace {
using Msg = ServerToClientMsg;

bool is_render(const Msg& m) {
    return std::holds_alternative<Msg::Render>(m.kind) || std::holds_alternative<Msg::PaneRenderUpdate>(m.kind);
}
bool is_exit(const Msg& m) { return std::holds_alternative<Msg::Exit>(m.kind); }

bool same_progress(const Msg& a, const Msg& b) {
    if (a.kind.index() != b.kind.index()) return false;
    if (auto* pa = std::get_if<Msg::UnblockCliPipeInput>(&a.kind)) {
        return pa->pipe_name == std::get<Msg::UnblockCliPipeInput>(b.kind).pipe_name;
    }
    return true;
}
}  // namespace

bool MailboxState::has_room() const {
    const std::size_t used = queue.size() + in_flight < queue.size() ? SIZE_MAX : queue.size() + in_flight;
    return used < capacity;
}

bool MailboxState::flush_pending_progress() {
    bool added = false;
    while (has_room()) {
        if (pending_unblock_input) {
            pending_unblock_input = false;
            queue.push_back(Msg{Msg::UnblockInputThread{}});
        } else if (pending_query_terminal_size) {
            pending_query_terminal_size = false;
            queue.push_back(Msg{Msg::QueryTerminalSize{}});
        } else if (!pending_pipe_unblocks.empty()) {
            auto first = pending_pipe_unblocks.begin();
            queue.push_back(Msg{Msg::UnblockCliPipeInput{*first}});
            pending_pipe_unblocks.erase(first);
        } else {
            break;
        }
        added = true;
    }
    return added;
}

bool MailboxState::progress_already_present(const Msg& m) const {
    const bool progress = std::holds_alternative<Msg::QueryTerminalSize>(m.kind) ||
                          std::holds_alternative<Msg::UnblockCliPipeInput>(m.kind) ||
                          std::holds_alternative<Msg::UnblockInputThread>(m.kind);
    if (!progress) return false;
    for (const auto& q : queue) {
        if (same_progress(q, m)) return true;
    }
    if (std::holds_alternative<Msg::QueryTerminalSize>(m.kind)) return pending_query_terminal_size;
    if (std::holds_alternative<Msg::UnblockInputThread>(m.kind)) return pending_unblock_input;
    return pending_pipe_unblocks.count(std::get<Msg::UnblockCliPipeInput>(m.kind).pipe_name) > 0;
}

void MailboxState::clear_pending_progress() {
    pending_unblock_input = false;
    pending_query_terminal_size = false;
    pending_pipe_unblocks.clear();
}

ClientMailbox::ClientMailbox(std::size_t capacity) { state.capacity = capacity; }

EnqueueOutcome ClientMailbox::try_enqueue(Msg message) {
    std::unique_lock lock(mu);
    auto& s = state;
    if (s.closed) return EnqueueOutcome::Closed;
    if (s.progress_already_present(message)) return EnqueueOutcome::Queued;
    if (s.has_room()) {
        const bool grew = s.flush_pending_progress();
        if (s.progress_already_present(message)) {
            if (grew) ready.notify_one();
            return EnqueueOutcome::Queued;
        }
        if (s.has_room()) {
            s.queue.push_back(std::move(message));
            s.flush_pending_progress();
            ready.notify_one();
            return EnqueueOutcome::Queued;
        }
        if (grew) ready.notify_one();
    }
    if (is_render(message)) {
        s.dropped_render = true;
        return EnqueueOutcome::Backpressure;
    }
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        if (is_render(*it)) {
            s.queue.erase(it);
            s.dropped_render = true;
            s.queue.push_back(std::move(message));
            ready.notify_one();
            return EnqueueOutcome::Queued;
        }
    }
    if (is_exit(message)) {
        for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
            if (!is_exit(*it)) {
                s.queue.erase(it);
                s.clear_pending_progress();
                s.queue.push_back(std::move(message));
                ready.notify_one();
                return EnqueueOutcome::Queued;
            }
        }
        return EnqueueOutcome::Backpressure;
    }
    if (std::holds_alternative<Msg::QueryTerminalSize>(message.kind)) {
        s.pending_query_terminal_size = true;
        return EnqueueOutcome::Queued;
    }
    if (auto* pipe = std::get_if<Msg::UnblockCliPipeInput>(&message.kind)) {
        if (s.pending_pipe_unblocks.size() < MAX_PENDING_PIPE_UNBLOCKS) {
            s.pending_pipe_unblocks.insert(pipe->pipe_name);
            return EnqueueOutcome::Queued;
        }
        return EnqueueOutcome::Backpressure;
    }
    if (std::holds_alternative<Msg::UnblockInputThread>(message.kind)) {
        s.pending_unblock_input = true;
        return EnqueueOutcome::Queued;
    }
    return EnqueueOutcome::Backpressure;
}

bool ClientMailbox::take_dropped_render() {
    std::lock_guard lock(mu);
    return std::exchange(state.dropped_render, false);
}

void ClientMailbox::close() {
    {
        std::lock_guard lock(mu);
        state.closed = true;
    }
    ready.notify_all();
}

std::optional<Msg> ClientMailbox::next() {
    std::unique_lock lock(mu);
    for (;;) {
        state.flush_pending_progress();
        if (!state.queue.empty()) {
            Msg m = std::move(state.queue.front());
            state.queue.pop_front();
            ++state.in_flight;
            return m;
        }
        if (state.closed) {
            state.clear_pending_progress();
            return std::nullopt;
        }
        ready.wait(lock);
    }
}

void ClientMailbox::finished_one() {
    std::lock_guard lock(mu);
    if (state.in_flight > 0) --state.in_flight;
    state.flush_pending_progress();
}

void ClientMailbox::fail_and_close() {
    {
        std::lock_guard lock(mu);
        state.closed = true;
        state.queue.clear();
        state.in_flight = 0;
        state.clear_pending_progress();
    }
    ready.notify_all();
}

ClientSender::ClientSender(ClientId client_id, IpcStream stream, std::size_t capacity)
    : mailbox_(std::make_shared<ClientMailbox>(capacity)), client_id_(client_id) {
    // Built in place: a temporary guard would close the mailbox as it dies.
    guard_ = std::shared_ptr<ProducerGuard>(new ProducerGuard{mailbox_});
    auto mailbox = mailbox_;
    auto writer = std::make_shared<IpcSenderWithContext<Msg>>(std::move(stream));
    std::thread([mailbox, writer, client_id] {
        set_current_thread_name("ipc-client-" + std::to_string(client_id));
        while (auto m = mailbox->next()) {
            auto sent = writer->send(*m);
            mailbox->finished_one();
            if (!sent.ok()) {
                log_non_fatal(std::move(sent).error().context("failed to send message to client " +
                                                               std::to_string(client_id)),
                              std::source_location::current());
                mailbox->fail_and_close();
                break;
            }
        }
        (void)writer->send(Msg{Msg::Exit{ExitReason{ExitReason::Disconnect{}}}});
    }).detach();
}

bool client_send_is_backpressure(const Error& error) {
    if (auto* k = error.root_as<KorrinError>()) {
        return std::holds_alternative<KorrinError::ClientTooSlow>(k->kind);
    }
    return false;
}

}  // namespace korrin
