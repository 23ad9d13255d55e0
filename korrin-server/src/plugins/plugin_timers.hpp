// Timers that plugins set: after the delay, the plugin receives a Timer
// event. One thread serves every session's timers; delays are clamped to a
// day and each instance may have a bounded number pending.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace korrin::plugins {

inline constexpr std::size_t MAX_PENDING_TIMERS = 64;

// NaN, infinities and negatives become 0; more than a day becomes a day.
double clamp_timer_seconds(double seconds);

// Calls `fire` with the delay once it has passed (on the timer thread).
// False when the instance already has its maximum pending.
bool schedule_plugin_timer(double seconds, std::shared_ptr<std::atomic<std::size_t>> pending,
                           std::function<void(double)> fire);

}  // namespace korrin::plugins
