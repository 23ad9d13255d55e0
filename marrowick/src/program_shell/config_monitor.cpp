#include "program_shell/config_monitor.hpp"

#include <sys/stat.h>

#include <tuple>

namespace marrowick {

namespace {
using Stamp = std::tuple<bool, dev_t, ino_t, off_t, long, long>;
Stamp stamp(const std::filesystem::path& p) {
  struct stat st {};
  if (stat(p.c_str(), &st) != 0) return {false, 0, 0, 0, 0, 0};
  return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}
}  // namespace

ConfigMonitor::ConfigMonitor(std::vector<std::filesystem::path> paths, std::shared_ptr<EventQueue> queue)
    : paths_(std::move(paths)), queue_(std::move(queue)) {
  thread_ = std::thread([this] { run(); });
  pthread_setname_np(thread_.native_handle(), "config watcher");
}

ConfigMonitor::~ConfigMonitor() { shutdown(); }

void ConfigMonitor::shutdown() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ConfigMonitor::run() {
  if (paths_.empty()) return;
  std::vector<Stamp> last;
  for (const auto& p : paths_) last.push_back(stamp(p));
  std::unique_lock lock(mutex_);
  while (!cv_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stop_; })) {
    bool changed = false;
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      Stamp s = stamp(paths_[i]);
      if (s != last[i]) {
        last[i] = s;
        changed = changed || std::get<0>(s);
      }
    }
    if (changed) queue_->post(ConfigReloadEvent{paths_.front().string()});
  }
}

}  // namespace marrowick
