#pragma once
// Pending asynchronous calls. A call's work is a task whose steps never
// block; when a step waits on a socket, one library thread watches the
// socket and tells the caller to poll again.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "halcyra_bridge.h"

namespace hy::bridge {

// What a finished call carries back: its result bytes (none for calls
// without a result) and the status to report.
struct Finished {
    std::optional<std::string> result;
    std::int8_t code = 0;
    std::string error;  // serialised MuxError (code 1) or message (code 2)
};

struct WaitOn {
    int fd;
    short events;
    std::chrono::steady_clock::time_point deadline;
};

class Task {
public:
    virtual ~Task() = default;
    virtual std::variant<WaitOn, Finished> step() = 0;
};

// A task that is finished as soon as it is polled.
class ReadyTask : public Task {
public:
    explicit ReadyTask(std::function<Finished()> work) : work_(std::move(work)) {}
    std::variant<WaitOn, Finished> step() override { return work_(); }

private:
    std::function<Finished()> work_;
};

std::uint64_t new_future(std::unique_ptr<Task> task);
void poll_future(std::uint64_t handle, HyFutureContinuation cb, std::uint64_t data);
// The finished call's result bytes, with the status filled.
std::optional<std::string> complete_future(std::uint64_t handle, HyCallStatus* status);
void cancel_future(std::uint64_t handle);
void free_future(std::uint64_t handle);

// Stops the watcher thread (the library is being unloaded).
void stop_reactor();

}  // namespace hy::bridge
