// The plumbing between the session threads: one optional sender per receiving
// thread, bundled and cloned into every thread, and each thread's receiving
// end. Instruction types are only declared here; include their headers where
// instructions are built or handled.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "channels.hpp"
#include "result.hpp"

namespace korrin {

struct ScreenInstruction;
struct PtyInstruction;
struct PluginInstruction;
struct ServerInstruction;
struct PtyWriteInstruction;
namespace background_jobs {
struct BackgroundJob;
}
class ServerOsApi;

// An instruction that could not be delivered, handed back to the caller that
// must not lose it, beside the reason.
template <class T>
struct RecoverableSendError {
    RecoverableSendError(T instruction_, Error error_)
        : instruction(std::make_unique<T>(std::move(instruction_))), error(std::move(error_)) {}
    std::unique_ptr<T> instruction;
    Error error;
};

template <class T>
using RecoverableSend = Result<void, RecoverableSendError<T>>;

class ThreadSenders {
public:
    ThreadSenders();
    ThreadSenders(const ThreadSenders&);
    ThreadSenders(ThreadSenders&&) noexcept;
    ThreadSenders& operator=(const ThreadSenders&);
    ThreadSenders& operator=(ThreadSenders&&) noexcept;
    ~ThreadSenders();

    std::optional<SenderWithContext<ScreenInstruction>> screen_sender;
    std::optional<SenderWithContext<PtyInstruction>> pty_sender;
    std::optional<SenderWithContext<PluginInstruction>> plugin_sender;
    std::optional<SenderWithContext<ServerInstruction>> server_sender;
    std::optional<SenderWithContext<PtyWriteInstruction>> pty_writer_sender;
    std::optional<SenderWithContext<background_jobs::BackgroundJob>> background_jobs_sender;
    // Plain sends report nothing: a missing sender or a closed channel drops
    // the instruction. Cleared in every bundle the server builds.
    bool fail_silently = false;

    Status send_to_screen(ScreenInstruction instruction) const;
    Status send_to_pty(PtyInstruction instruction) const;
    Status send_to_plugin(PluginInstruction instruction) const;
    Status send_to_server(ServerInstruction instruction) const;
    Status send_to_pty_writer(PtyWriteInstruction instruction) const;
    Status send_to_background_jobs(background_jobs::BackgroundJob instruction) const;

    // For callers that must not lose the instruction; these ignore
    // `fail_silently`.
    RecoverableSend<ScreenInstruction> send_to_screen_recover(ScreenInstruction instruction) const;
    RecoverableSend<PluginInstruction> send_to_plugin_recover(PluginInstruction instruction) const;
    RecoverableSend<PtyInstruction> send_to_pty_recover(PtyInstruction instruction) const;
};

// The receiving end of one session thread.
template <class T>
class Bus {
public:
    Bus(std::vector<Receiver<ContextItem<T>>> receivers_, ThreadSenders senders_,
        std::shared_ptr<ServerOsApi> os_api_)
        : receivers(std::move(receivers_)), senders(std::move(senders_)), os_input(std::move(os_api_)) {
        senders.fail_silently = false;
        if (receivers.size() > 1) {
            waker_ = std::make_shared<Waker>();
            for (auto& r : receivers) r.set_waker(waker_);
        }
    }

    // Blocks until one of the receivers has a message (no priority among
    // them) or every receiver is closed and empty.
    Result<ContextItem<T>> recv() {
        if (receivers.size() == 1) {
            auto item = receivers.front().recv();
            if (!item) return Err(Error::msg("receiving on a closed channel"));
            return std::move(*item);
        }
        for (;;) {
            const auto seen = waker_->epoch();
            bool all_closed = true;
            for (std::size_t k = 0; k < receivers.size(); ++k) {
                // Start the scan where the last one left off so that no
                // receiver starves another.
                auto& r = receivers[(next_ + k) % receivers.size()];
                if (auto item = r.try_recv()) {
                    next_ = (next_ + k + 1) % receivers.size();
                    return std::move(*item);
                }
                if (!r.drained()) all_closed = false;
            }
            if (all_closed) return Err(Error::msg("receiving on a closed channel"));
            waker_->wait_past(seen);
        }
    }

    std::vector<Receiver<ContextItem<T>>> receivers;
    ThreadSenders senders;
    std::shared_ptr<ServerOsApi> os_input;

private:
    std::shared_ptr<Waker> waker_;
    std::size_t next_ = 0;
};

}  // namespace korrin
