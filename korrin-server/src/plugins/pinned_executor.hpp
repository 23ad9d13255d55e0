// The executor threads "plugin-exec-{}" that run every call into plugin code.
// Each plugin id is pinned to one thread, so one plugin's jobs run one after
// another in the order they were submitted, and no instance is ever touched
// by two threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "result.hpp"

namespace korrin::plugins {

using PluginJob = std::function<void()>;
using PanicCallback = std::function<void(const std::string&)>;

// min(max(processors, 4), 16); an unknown processor count counts as below 4.
std::size_t executor_thread_bound(long configured_processors);

class PinnedExecutor {
public:
    explicit PinnedExecutor(std::size_t max_threads);
    // Lets every thread finish what was queued before, then joins it.
    ~PinnedExecutor();
    PinnedExecutor(const PinnedExecutor&) = delete;
    PinnedExecutor& operator=(const PinnedExecutor&) = delete;

    bool has_assignment(std::uint32_t plugin_id) const;
    std::optional<std::size_t> assignment(std::uint32_t plugin_id) const;
    // Queues a job on the plugin's thread; never waits for it.
    Result<void, std::string> try_execute_for_plugin_job(std::uint32_t plugin_id, PluginJob job,
                                                         PanicCallback on_panic = {});
    // Pins the plugin first when it is not pinned yet.
    Result<void, std::string> try_execute_plugin_load_job(std::uint32_t plugin_id, PluginJob job,
                                                          PanicCallback on_panic = {});
    // Unpins the plugin and retires idle threads other than thread 0.
    void unregister_plugin(std::uint32_t plugin_id);
    std::size_t live_threads() const;
    std::size_t max_threads() const { return max_threads_; }

private:
    struct Queue {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::optional<std::pair<PluginJob, PanicCallback>>> jobs;  // nullopt: shut down
        bool closed = false;
    };
    struct ExecutionThread {
        std::shared_ptr<Queue> queue;
        std::shared_ptr<std::atomic<std::size_t>> pending_jobs;
    };

    ExecutionThread spawn_thread(std::size_t index);
    static void thread_body(std::size_t index, std::shared_ptr<Queue> queue,
                            std::shared_ptr<std::atomic<std::size_t>> pending);
    static void shutdown(ExecutionThread& t);

    const std::size_t max_threads_;
    // Lock order: assignments, thread_plugins, threads.
    mutable std::mutex assignments_mu_;
    std::map<std::uint32_t, std::size_t> assignments_;
    std::mutex thread_plugins_mu_;
    std::map<std::size_t, std::set<std::uint32_t>> thread_plugins_;
    mutable std::mutex threads_mu_;
    std::vector<std::optional<ExecutionThread>> threads_;
    // Every thread ever started, joined at the end (retired ones end early).
    std::vector<std::thread> handles_;
};

}  // namespace korrin::plugins
