// Thread channels that carry the sender's error context with every message,
// and the small fixed-size context record itself.
#pragma once

#include <array>
#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "channel_labels.hpp"
#include "result.hpp"

namespace korrin {

// ---------------------------------------------------------------------------
// Process-wide debug switch: set once at start; never set counts as on.
void set_debug_switch(bool on);
bool debug_switch();

// Whether text written to standard output may carry colour escapes
// (a terminal, CLICOLOR, CLICOLOR_FORCE and NO_COLOR conventions).
bool colours_enabled();

// ---------------------------------------------------------------------------
enum class ContextKind : std::uint8_t {
    ScreenThread = 0,
    PtyThread = 1,
    PluginThread = 2,
    MainThread = 3,
    IpcServer = 4,
    StdinHandlerThread = 5,
    StreamTerminalBytes = 6,
    PtyWriterThread = 7,
    BackgroundJobsThread = 8,
    Empty = 9,
};

// One step of a chain of work: the kind of thread and, for most kinds, the
// label of the instruction it handled. Two small numbers, nothing else.
struct ContextType {
    ContextKind kind = ContextKind::Empty;
    std::uint16_t label = 0;

    static ContextType screen(ScreenContext c) { return {ContextKind::ScreenThread, u(c)}; }
    static ContextType pty(PtyContext c) { return {ContextKind::PtyThread, u(c)}; }
    static ContextType plugin(PluginContext c) { return {ContextKind::PluginThread, u(c)}; }
    static ContextType main_thread(ClientContext c) { return {ContextKind::MainThread, u(c)}; }
    static ContextType ipc_server(ServerContext c) { return {ContextKind::IpcServer, u(c)}; }
    static ContextType stdin_handler() { return {ContextKind::StdinHandlerThread, 0}; }
    static ContextType stream_terminal_bytes() { return {ContextKind::StreamTerminalBytes, 0}; }
    static ContextType pty_writer(PtyWriteContext c) { return {ContextKind::PtyWriterThread, u(c)}; }
    static ContextType background_jobs(BackgroundJobContext c) {
        return {ContextKind::BackgroundJobsThread, u(c)};
    }
    static ContextType empty() { return {}; }

    bool is_empty() const { return kind == ContextKind::Empty; }
    // "prefix label" with the prefix in magenta and the label in green when
    // colours are enabled; empty text for an empty entry.
    std::string display(bool colour) const;
    std::string display() const { return display(colours_enabled()); }

    friend bool operator==(const ContextType&, const ContextType&) = default;

private:
    template <class E>
    static std::uint16_t u(E e) {
        return static_cast<std::uint16_t>(e);
    }
};

inline constexpr std::size_t MAX_THREAD_CALL_STACK = 6;

class ErrorContext {
public:
    ErrorContext() = default;

    // Appends one entry (dropped when all six slots are filled) and makes a
    // copy of the result the calling thread's current context.
    void add_call(ContextType entry);

    const std::array<ContextType, MAX_THREAD_CALL_STACK>& calls() const { return calls_; }
    bool is_all_empty() const { return calls_[0].is_empty(); }

    // "Originating Thread(s)" and one numbered line per filled slot.
    std::string display(bool colour) const;
    std::string display() const { return display(colours_enabled()); }

    friend bool operator==(const ErrorContext&, const ErrorContext&) = default;

private:
    std::array<ContextType, MAX_THREAD_CALL_STACK> calls_{};
};

// A copy of the calling thread's current context.
ErrorContext get_current_ctx();

// ---------------------------------------------------------------------------
// A multi-producer, multi-consumer channel. Items live in a ring buffer that
// only grows, so steady traffic of small items allocates nothing per message.

enum class ChannelKind { Bounded, Unbounded, Rendezvous };

template <class T>
struct SendError {
    T item;
};

enum class RecvTimeoutError { Timeout, Disconnected };

// Lets one thread sleep until any of several channels has news (an item or a
// closing): each channel bumps the waker's count, the sleeper waits for the
// count to move past what it saw before it looked at the channels.
class Waker {
public:
    void wake() {
        {
            std::lock_guard lock(mu_);
            ++epoch_;
        }
        cv_.notify_all();
    }
    std::uint64_t epoch() {
        std::lock_guard lock(mu_);
        return epoch_;
    }
    void wait_past(std::uint64_t seen) {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return epoch_ != seen; });
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::uint64_t epoch_ = 0;
};

namespace detail {

template <class T>
class ChannelState {
public:
    ChannelState(ChannelKind kind, std::size_t capacity) : kind_(kind), capacity_(capacity) {
        std::size_t initial = kind == ChannelKind::Bounded ? std::max<std::size_t>(capacity, 1) : 16;
        if (kind == ChannelKind::Rendezvous) initial = 1;
        ring_.resize(initial);
    }

    Result<void, SendError<T>> send(T item) {
        std::unique_lock lock(mu_);
        if (kind_ == ChannelKind::Rendezvous) return send_rendezvous(lock, std::move(item));
        if (kind_ == ChannelKind::Bounded && receivers_ != 0 && count_ >= capacity_) {
            ++waiting_senders_;
            not_full_.wait(lock, [&] { return receivers_ == 0 || count_ < capacity_; });
            --waiting_senders_;
        }
        if (receivers_ == 0) return Err(SendError<T>{std::move(item)});
        push(std::move(item));
        // Waking is only paid for when someone sleeps on the other side.
        if (waiting_receivers_ > 0) not_empty_.notify_one();
        if (waker_) waker_->wake();
        return {};
    }

    std::optional<T> recv() {
        std::unique_lock lock(mu_);
        if (count_ == 0 && senders_ != 0) {
            ++waiting_receivers_;
            not_empty_.wait(lock, [&] { return count_ > 0 || senders_ == 0; });
            --waiting_receivers_;
        }
        if (count_ == 0) return std::nullopt;
        return pop(lock);
    }

    template <class Rep, class Period>
    Result<T, RecvTimeoutError> recv_timeout(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(mu_);
        if (count_ == 0 && senders_ != 0) {
            ++waiting_receivers_;
            // A deadline too far to represent means no limit at all.
            const auto now = std::chrono::steady_clock::now();
            const bool unlimited =
                timeout > std::chrono::duration_cast<std::chrono::duration<Rep, Period>>(
                              std::chrono::steady_clock::time_point::max() - now);
            auto ready = [&] { return count_ > 0 || senders_ == 0; };
            if (unlimited) {
                not_empty_.wait(lock, ready);
            } else {
                not_empty_.wait_until(lock, now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout),
                                      ready);
            }
            --waiting_receivers_;
        }
        if (count_ > 0) return pop(lock).value();
        if (senders_ == 0) return Err(RecvTimeoutError::Disconnected);
        return Err(RecvTimeoutError::Timeout);
    }

    std::optional<T> try_recv() {
        std::unique_lock lock(mu_);
        if (count_ == 0) return std::nullopt;
        return pop(lock);
    }

    // True once every sender is gone and nothing is left to take.
    bool drained() {
        std::lock_guard lock(mu_);
        return count_ == 0 && senders_ == 0;
    }

    void set_waker(std::shared_ptr<Waker> waker) {
        std::lock_guard lock(mu_);
        waker_ = std::move(waker);
    }

    void add_sender() {
        std::lock_guard lock(mu_);
        ++senders_;
    }
    void drop_sender() {
        std::lock_guard lock(mu_);
        if (--senders_ == 0) {
            not_empty_.notify_all();
            if (waker_) waker_->wake();
        }
    }
    void add_receiver() {
        std::lock_guard lock(mu_);
        ++receivers_;
    }
    void drop_receiver() {
        std::lock_guard lock(mu_);
        if (--receivers_ == 0) {
            not_full_.notify_all();
            taken_.notify_all();
        }
    }
    std::size_t len() {
        std::lock_guard lock(mu_);
        return count_;
    }

private:
    Result<void, SendError<T>> send_rendezvous(std::unique_lock<std::mutex>& lock, T item) {
        // One item is offered at a time; the sender returns once a receiver
        // has taken it, or takes it back when the receivers are gone.
        not_full_.wait(lock, [&] { return receivers_ == 0 || count_ == 0; });
        if (receivers_ == 0) return Err(SendError<T>{std::move(item)});
        push(std::move(item));
        const std::uint64_t ticket = pushed_;
        not_empty_.notify_one();
        taken_.wait(lock, [&] { return popped_ >= ticket || receivers_ == 0; });
        if (popped_ >= ticket) return {};
        T back = std::move(*ring_[head_]);
        ring_[head_].reset();
        count_ = 0;
        ++popped_;
        not_full_.notify_all();
        return Err(SendError<T>{std::move(back)});
    }

    void push(T item) {
        if (count_ == ring_.size()) grow();
        ring_[(head_ + count_) % ring_.size()].emplace(std::move(item));
        ++count_;
        ++pushed_;
    }

    std::optional<T> pop(std::unique_lock<std::mutex>&) {
        std::optional<T> out(std::move(*ring_[head_]));
        ring_[head_].reset();
        head_ = (head_ + 1) % ring_.size();
        --count_;
        ++popped_;
        if (waiting_senders_ > 0 || kind_ == ChannelKind::Rendezvous) not_full_.notify_one();
        if (kind_ == ChannelKind::Rendezvous) taken_.notify_all();
        return out;
    }

    void grow() {
        std::vector<std::optional<T>> bigger(ring_.size() * 2);
        for (std::size_t i = 0; i < count_; ++i) {
            bigger[i] = std::move(ring_[(head_ + i) % ring_.size()]);
        }
        ring_ = std::move(bigger);
        head_ = 0;
    }

    std::mutex mu_;
    std::condition_variable not_empty_;
    std::condition_variable not_full_;
    std::condition_variable taken_;
    const ChannelKind kind_;
    const std::size_t capacity_;
    std::vector<std::optional<T>> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::uint64_t pushed_ = 0;
    std::uint64_t popped_ = 0;
    std::size_t senders_ = 0;
    std::size_t receivers_ = 0;
    std::size_t waiting_receivers_ = 0;
    std::size_t waiting_senders_ = 0;
    std::shared_ptr<Waker> waker_;
};

}  // namespace detail

template <class T>
class Sender {
public:
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) { s_->add_sender(); }
    Sender(const Sender& o) : s_(o.s_) {
        if (s_) s_->add_sender();
    }
    Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
    Sender& operator=(Sender o) {
        std::swap(s_, o.s_);
        return *this;
    }
    ~Sender() {
        if (s_) s_->drop_sender();
    }

    // Blocks as the channel's kind says; fails, giving the item back, only
    // when every receiver is gone.
    Result<void, SendError<T>> send(T item) const { return s_->send(std::move(item)); }

private:
    std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) { s_->add_receiver(); }
    Receiver(const Receiver& o) : s_(o.s_) {
        if (s_) s_->add_receiver();
    }
    Receiver(Receiver&& o) noexcept : s_(std::move(o.s_)) {}
    Receiver& operator=(Receiver o) {
        std::swap(s_, o.s_);
        return *this;
    }
    ~Receiver() {
        if (s_) s_->drop_receiver();
    }

    // The next item; none once every sender is gone and the queue is empty.
    std::optional<T> recv() const { return s_->recv(); }
    std::optional<T> try_recv() const { return s_->try_recv(); }
    template <class Rep, class Period>
    Result<T, RecvTimeoutError> recv_timeout(std::chrono::duration<Rep, Period> timeout) const {
        return s_->recv_timeout(timeout);
    }
    std::size_t len() const { return s_->len(); }
    bool drained() const { return s_->drained(); }
    // The waker is told of every item and of the channel closing.
    void set_waker(std::shared_ptr<Waker> waker) const { s_->set_waker(std::move(waker)); }

private:
    std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(ChannelKind kind, std::size_t capacity = 0) {
    auto s = std::make_shared<detail::ChannelState<T>>(kind, capacity);
    return {Sender<T>(s), Receiver<T>(s)};
}
template <class T>
std::pair<Sender<T>, Receiver<T>> bounded(std::size_t capacity) {
    return make_channel<T>(capacity == 0 ? ChannelKind::Rendezvous : ChannelKind::Bounded, capacity);
}
template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded() {
    return make_channel<T>(ChannelKind::Unbounded);
}

// ---------------------------------------------------------------------------
// Instructions may offer a multi-line debug form through an ADL-found
// `debug_string(const T&)`; without one a send failure names no payload.
template <class T>
concept HasDebugString = requires(const T& t) {
    { debug_string(t) } -> std::convertible_to<std::string>;
};

template <class T>
std::string instruction_debug(const T& t) {
    if constexpr (HasDebugString<T>) {
        return debug_string(t);
    } else {
        return "<instruction>";
    }
}

template <class T>
using ContextItem = std::pair<T, ErrorContext>;

template <class T>
class SenderWithContext {
public:
    explicit SenderWithContext(Sender<ContextItem<T>> sender) : sender_(std::move(sender)) {}

    Result<void, SendError<ContextItem<T>>> send(T instruction) const {
        return sender_.send(ContextItem<T>{std::move(instruction), get_current_ctx()});
    }

private:
    Sender<ContextItem<T>> sender_;
};

// Turns a failed send into the system's error value: the failure text, with
// the sending thread's context as the outermost layer.
template <class T>
Status to_error(Result<void, SendError<ContextItem<T>>> sent) {
    if (sent.ok()) return {};
    auto& [instruction, ctx] = sent.error().item;
    std::string inner = debug_switch()
                            ? "failed to send message to channel: " + instruction_debug(instruction)
                            : "failed to send message to channel";
    return Err(Error::msg(std::move(inner)).context(ctx.display()));
}

}  // namespace korrin
