#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "program_shell/events.hpp"

namespace marrowick {

// The "config watcher" thread: reports a reload when a configuration file's
// contents change (modification time, size or identity), at most twice a second.
class ConfigMonitor {
 public:
  ConfigMonitor(std::vector<std::filesystem::path> paths, std::shared_ptr<EventQueue> queue);
  ~ConfigMonitor();
  void shutdown();

 private:
  void run();
  std::vector<std::filesystem::path> paths_;
  std::shared_ptr<EventQueue> queue_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace marrowick
