#include "plugins/plugin_timers.hpp"

#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace korrin::plugins {

namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
    double seconds;
    std::shared_ptr<std::atomic<std::size_t>> pending;
    std::function<void(double)> fire;
};

class TimerThread {
public:
    TimerThread() : thread_([this] { run(); }) {}
    ~TimerThread() {
        {
            std::lock_guard lock(mu_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

    void add(Clock::time_point when, Timer timer) {
        {
            std::lock_guard lock(mu_);
            timers_.emplace(when, std::move(timer));
        }
        cv_.notify_all();
    }

private:
    void run() {
        std::unique_lock lock(mu_);
        while (!stop_) {
            if (timers_.empty()) {
                cv_.wait(lock);
                continue;
            }
            auto first = timers_.begin();
            if (Clock::now() < first->first) {
                cv_.wait_until(lock, first->first);
                continue;
            }
            Timer t = std::move(first->second);
            timers_.erase(first);
            lock.unlock();
            t.pending->fetch_sub(1);
            if (t.fire) t.fire(t.seconds);
            lock.lock();
        }
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::multimap<Clock::time_point, Timer> timers_;
    bool stop_ = false;
    std::thread thread_;
};

TimerThread& timer_thread() {
    static TimerThread thread;
    return thread;
}

}  // namespace

double clamp_timer_seconds(double seconds) {
    if (!std::isfinite(seconds) && seconds > 0) return 86400.0;
    if (!std::isfinite(seconds) || seconds < 0) return 0.0;
    return std::min(seconds, 86400.0);
}

bool schedule_plugin_timer(double seconds, std::shared_ptr<std::atomic<std::size_t>> pending,
                           std::function<void(double)> fire) {
    if (pending->fetch_add(1) >= MAX_PENDING_TIMERS) {
        pending->fetch_sub(1);
        return false;
    }
    seconds = clamp_timer_seconds(seconds);
    const auto when = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    timer_thread().add(when, Timer{seconds, std::move(pending), std::move(fire)});
    return true;
}

}  // namespace korrin::plugins
