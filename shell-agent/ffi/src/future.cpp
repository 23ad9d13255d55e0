#include "future.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <thread>

#include "serial.hpp"

namespace hy::bridge {

namespace {

// The one watcher thread: epoll over the sockets that pending calls wait
// on, with their deadlines.
class Reactor {
public:
    using Fire = std::function<void()>;

    std::uint64_t watch(int fd, short events, std::chrono::steady_clock::time_point deadline, Fire fire) {
        std::lock_guard g(lock_);
        start_locked();
        std::uint64_t token = ++next_;
        waiters_[token] = Waiter{fd, deadline, std::move(fire)};
        epoll_event ev{};
        ev.events = (events & POLLIN ? std::uint32_t(EPOLLIN) : 0u) | (events & POLLOUT ? std::uint32_t(EPOLLOUT) : 0u) |
                    std::uint32_t(EPOLLONESHOT) | std::uint32_t(EPOLLRDHUP);
        ev.data.u64 = token;
        if (::epoll_ctl(epfd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
            // Already known to epoll from an earlier wait: re-arm it.
            ::epoll_ctl(epfd_, EPOLL_CTL_MOD, fd, &ev);
        }
        wake_locked();
        return token;
    }

    // Removes the waiter; true when it had not fired yet.
    bool unwatch(std::uint64_t token) {
        std::lock_guard g(lock_);
        auto it = waiters_.find(token);
        if (it == waiters_.end()) return false;
        ::epoll_ctl(epfd_, EPOLL_CTL_DEL, it->second.fd, nullptr);
        waiters_.erase(it);
        return true;
    }

    void stop() {
        std::unique_lock g(lock_);
        if (!thread_.joinable()) return;
        stopping_ = true;
        wake_locked();
        g.unlock();
        thread_.join();
        g.lock();
        ::close(epfd_);
        ::close(evfd_);
        epfd_ = evfd_ = -1;
        stopping_ = false;
    }

private:
    struct Waiter {
        int fd;
        std::chrono::steady_clock::time_point deadline;
        Fire fire;
    };

    void start_locked() {
        if (thread_.joinable()) return;
        epfd_ = ::epoll_create1(EPOLL_CLOEXEC);
        evfd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = 0;
        ::epoll_ctl(epfd_, EPOLL_CTL_ADD, evfd_, &ev);
        thread_ = std::thread([this] { run(); });
    }
    void wake_locked() {
        std::uint64_t one = 1;
        ssize_t n = ::write(evfd_, &one, sizeof one);
        (void)n;
    }

    void run() {
        pthread_setname_np(pthread_self(), "halcyra-bridge-io");
        while (true) {
            int timeout_ms = 1000;
            {
                std::lock_guard g(lock_);
                if (stopping_) return;
                auto now = std::chrono::steady_clock::now();
                for (const auto& [t, w] : waiters_) {
                    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(w.deadline - now).count();
                    timeout_ms = static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(timeout_ms, left + 1)));
                }
            }
            epoll_event events[32];
            int n = ::epoll_wait(epfd_, events, 32, timeout_ms);
            std::vector<Fire> due;
            {
                std::lock_guard g(lock_);
                for (int i = 0; i < n; ++i) {
                    std::uint64_t token = events[i].data.u64;
                    if (token == 0) {
                        std::uint64_t drain;
                        while (::read(evfd_, &drain, sizeof drain) > 0) {
                        }
                        continue;
                    }
                    auto it = waiters_.find(token);
                    if (it == waiters_.end()) continue;
                    ::epoll_ctl(epfd_, EPOLL_CTL_DEL, it->second.fd, nullptr);
                    due.push_back(std::move(it->second.fire));
                    waiters_.erase(it);
                }
                auto now = std::chrono::steady_clock::now();
                for (auto it = waiters_.begin(); it != waiters_.end();) {
                    if (it->second.deadline <= now) {
                        ::epoll_ctl(epfd_, EPOLL_CTL_DEL, it->second.fd, nullptr);
                        due.push_back(std::move(it->second.fire));
                        it = waiters_.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            // Continuations run without the lock: they may poll at once.
            for (auto& f : due) f();
        }
    }

    std::mutex lock_;
    std::map<std::uint64_t, Waiter> waiters_;
    std::uint64_t next_ = 0;
    int epfd_ = -1;
    int evfd_ = -1;
    bool stopping_ = false;
    std::thread thread_;
};

// Made on first use and ended by the unload hook, so its thread never
// outlives the library's code.
Reactor* reactor_instance = nullptr;
std::mutex reactor_instance_lock;

Reactor& reactor() {
    std::lock_guard g(reactor_instance_lock);
    if (!reactor_instance) reactor_instance = new Reactor();
    return *reactor_instance;
}

enum class State { Pending, Ready, Cancelled };

struct Future {
    std::mutex lock;
    std::unique_ptr<Task> task;
    State state = State::Pending;
    Finished finished;
    std::optional<std::uint64_t> token;
    HyFutureContinuation waiting_cb = nullptr;
    std::uint64_t waiting_data = 0;
};

Future* from_handle(std::uint64_t h) { return reinterpret_cast<Future*>(static_cast<std::uintptr_t>(h)); }

Finished internal(std::string message) { return Finished{std::nullopt, 2, std::move(message)}; }

}  // namespace

std::uint64_t new_future(std::unique_ptr<Task> task) {
    auto* f = new Future();
    f->task = std::move(task);
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(f));
}

void poll_future(std::uint64_t handle, HyFutureContinuation cb, std::uint64_t data) {
    Future* f = from_handle(handle);
    std::unique_lock g(f->lock);
    if (f->state != State::Pending) {
        g.unlock();
        cb(data, 0);
        return;
    }
    std::variant<WaitOn, Finished> s;
    try {
        s = f->task->step();
    } catch (const std::exception& e) {
        s = internal(e.what());
    } catch (...) {
        s = internal("Unknown panic!");
    }
    if (auto* done = std::get_if<Finished>(&s)) {
        f->finished = std::move(*done);
        f->state = State::Ready;
        f->task.reset();
        g.unlock();
        cb(data, 0);
        return;
    }
    auto w = std::get<WaitOn>(s);
    f->waiting_cb = cb;
    f->waiting_data = data;
    f->token = reactor().watch(w.fd, w.events, w.deadline, [cb, data] { cb(data, 1); });
}

std::optional<std::string> complete_future(std::uint64_t handle, HyCallStatus* status) {
    Future* f = from_handle(handle);
    std::lock_guard g(f->lock);
    if (f->state != State::Ready) {
        if (status) status->code = 3;
        return std::nullopt;
    }
    if (status) {
        status->code = f->finished.code;
        if (f->finished.code != 0) status->error_buf = make_buffer(f->finished.error);
    }
    return std::move(f->finished.result);
}

void cancel_future(std::uint64_t handle) {
    Future* f = from_handle(handle);
    HyFutureContinuation cb = nullptr;
    std::uint64_t data = 0;
    {
        std::lock_guard g(f->lock);
        if (f->state != State::Pending) return;
        f->state = State::Cancelled;
        f->task.reset();
        if (f->token && reactor().unwatch(*f->token)) {
            cb = f->waiting_cb;
            data = f->waiting_data;
        }
        f->token.reset();
    }
    if (cb) cb(data, 0);
}

void free_future(std::uint64_t handle) {
    Future* f = from_handle(handle);
    {
        std::lock_guard g(f->lock);
        if (f->token) reactor().unwatch(*f->token);
    }
    delete f;
}

void stop_reactor() {
    std::lock_guard g(reactor_instance_lock);
    if (!reactor_instance) return;
    reactor_instance->stop();
    delete reactor_instance;
    reactor_instance = nullptr;
}

}  // namespace hy::bridge
