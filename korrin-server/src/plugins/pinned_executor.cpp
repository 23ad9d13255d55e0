#include "plugins/pinned_executor.hpp"

#include <pthread.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <tuple>

namespace korrin::plugins {

std::size_t executor_thread_bound(long configured_processors) {
    const long p = configured_processors < 4 ? 4 : configured_processors;
    return static_cast<std::size_t>(std::min<long>(p, 16));
}

PinnedExecutor::PinnedExecutor(std::size_t max_threads) : max_threads_(std::max<std::size_t>(max_threads, 1)) {
    std::lock_guard lock(threads_mu_);
    threads_.push_back(spawn_thread(0));
}

PinnedExecutor::~PinnedExecutor() {
    {
        std::lock_guard lock(threads_mu_);
        for (auto& slot : threads_) {
            if (slot) shutdown(*slot);
        }
        threads_.clear();
    }
    for (auto& h : handles_) {
        if (h.joinable()) h.join();
    }
}

void PinnedExecutor::shutdown(ExecutionThread& t) {
    std::lock_guard lock(t.queue->mutex);
    t.queue->jobs.push_back(std::nullopt);
    t.queue->ready.notify_one();
}

PinnedExecutor::ExecutionThread PinnedExecutor::spawn_thread(std::size_t index) {
    ExecutionThread t{std::make_shared<Queue>(), std::make_shared<std::atomic<std::size_t>>(0)};
    try {
        handles_.emplace_back(thread_body, index, t.queue, t.pending_jobs);
    } catch (const std::exception& e) {
        spdlog::error("Failed to spawn plugin execution thread: {}", e.what());
        t.queue->closed = true;
    }
    return t;
}

void PinnedExecutor::thread_body(std::size_t index, std::shared_ptr<Queue> queue,
                                 std::shared_ptr<std::atomic<std::size_t>> pending) {
    const std::string name = "plugin-exec-" + std::to_string(index);
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    for (;;) {
        std::optional<std::pair<PluginJob, PanicCallback>> item;
        {
            std::unique_lock lock(queue->mutex);
            queue->ready.wait(lock, [&] { return !queue->jobs.empty(); });
            item = std::move(queue->jobs.front());
            queue->jobs.pop_front();
            if (!item) {
                queue->closed = true;
                return;
            }
        }
        auto& [job, on_panic] = *item;
        std::optional<std::string> panic;
        try {
            if (job) job();
        } catch (const std::exception& e) {
            panic = e.what();
        } catch (...) {
            panic = "plugin executor job panicked with a non-string payload";
        }
        if (panic) {
            spdlog::error("Plugin executor thread {} caught job panic: {}", index, *panic);
            if (on_panic) {
                try {
                    on_panic(*panic);
                } catch (...) {
                    spdlog::error("Plugin executor panic callback also panicked on thread {}", index);
                }
            }
        }
        pending->fetch_sub(1);
    }
}

bool PinnedExecutor::has_assignment(std::uint32_t plugin_id) const { return assignment(plugin_id).has_value(); }

std::optional<std::size_t> PinnedExecutor::assignment(std::uint32_t plugin_id) const {
    std::lock_guard lock(assignments_mu_);
    auto it = assignments_.find(plugin_id);
    if (it == assignments_.end()) return std::nullopt;
    return it->second;
}

std::size_t PinnedExecutor::live_threads() const {
    std::lock_guard lock(threads_mu_);
    return static_cast<std::size_t>(std::count_if(threads_.begin(), threads_.end(), [](auto& s) { return s.has_value(); }));
}

Result<void, std::string> PinnedExecutor::try_execute_for_plugin_job(std::uint32_t plugin_id, PluginJob job,
                                                                     PanicCallback on_panic) {
    auto index = assignment(plugin_id);
    if (!index) return Err("failed to find executor assignment for plugin " + std::to_string(plugin_id));
    std::lock_guard lock(threads_mu_);
    if (*index >= threads_.size() || !threads_[*index]) {
        return Err("failed to find executor thread " + std::to_string(*index) + " for plugin " +
                   std::to_string(plugin_id));
    }
    ExecutionThread& t = *threads_[*index];
    t.pending_jobs->fetch_add(1);
    std::lock_guard qlock(t.queue->mutex);
    if (t.queue->closed) {
        t.pending_jobs->fetch_sub(1);
        return Err("plugin executor thread " + std::to_string(*index) + " rejected work for plugin " +
                   std::to_string(plugin_id));
    }
    t.queue->jobs.emplace_back(std::make_pair(std::move(job), std::move(on_panic)));
    t.queue->ready.notify_one();
    return {};
}

Result<void, std::string> PinnedExecutor::try_execute_plugin_load_job(std::uint32_t plugin_id, PluginJob job,
                                                                      PanicCallback on_panic) {
    {
        std::lock_guard a(assignments_mu_);
        if (!assignments_.count(plugin_id)) {
            std::lock_guard tp(thread_plugins_mu_);
            std::lock_guard th(threads_mu_);
            const auto pinned_count = [&](std::size_t i) {
                auto it = thread_plugins_.find(i);
                return it == thread_plugins_.end() ? std::size_t{0} : it->second.size();
            };
            std::optional<std::size_t> chosen;
            for (std::size_t i = 0; i < threads_.size() && !chosen; ++i) {
                if (threads_[i] && pinned_count(i) == 0) chosen = i;
            }
            const std::size_t live = static_cast<std::size_t>(
                std::count_if(threads_.begin(), threads_.end(), [](auto& s) { return s.has_value(); }));
            if (!chosen && live < max_threads_) {
                std::size_t index = threads_.size();
                for (std::size_t i = 0; i < threads_.size(); ++i) {
                    if (!threads_[i]) {
                        index = i;
                        break;
                    }
                }
                if (index >= threads_.size()) threads_.resize(index + 1);
                threads_[index] = spawn_thread(index);
                chosen = index;
            }
            if (!chosen) {
                std::optional<std::tuple<std::size_t, std::size_t, std::size_t>> best;
                for (std::size_t i = 0; i < threads_.size(); ++i) {
                    if (!threads_[i]) continue;
                    auto key = std::make_tuple(pinned_count(i), threads_[i]->pending_jobs->load(), i);
                    if (!best || key < *best) best = key;
                }
                if (!best) return Err(std::string("pinned executor always retains thread zero"));
                chosen = std::get<2>(*best);
            }
            assignments_[plugin_id] = *chosen;
            thread_plugins_[*chosen].insert(plugin_id);
        }
    }
    auto sent = try_execute_for_plugin_job(plugin_id, std::move(job), std::move(on_panic));
    if (!sent) unregister_plugin(plugin_id);
    return sent;
}

void PinnedExecutor::unregister_plugin(std::uint32_t plugin_id) {
    {
        std::lock_guard a(assignments_mu_);
        std::lock_guard tp(thread_plugins_mu_);
        auto it = assignments_.find(plugin_id);
        if (it != assignments_.end()) {
            thread_plugins_[it->second].erase(plugin_id);
            assignments_.erase(it);
        }
    }
    std::lock_guard tp(thread_plugins_mu_);
    std::lock_guard th(threads_mu_);
    for (std::size_t i = 1; i < threads_.size(); ++i) {
        if (!threads_[i]) continue;
        auto it = thread_plugins_.find(i);
        if (it != thread_plugins_.end() && !it->second.empty()) continue;
        shutdown(*threads_[i]);
        threads_[i].reset();
    }
}

}  // namespace korrin::plugins
