#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace meterra {

enum class LoadProgressState : std::uint8_t { Loading = 0, Loaded = 1, Failed = 2 };

// An agent's display label, such as "Claude"; equal texts are one agent.
using UsageLoadAgent = std::string_view;

struct ProgressState {
  std::vector<std::pair<std::string, LoadProgressState>> agents;
  std::optional<std::string> status;
  std::uint64_t frame = 0;
  bool drawn = false;
};

// The line's text for a state; absent when there is nothing to show.
std::optional<std::string> progress_text(const ProgressState& state);
// Columns of text, escape sequences counting 0.
std::size_t display_width(std::string_view text);
// Cuts text to fit `room` columns, closing colours and marking the cut.
std::string fit_to_width(std::string_view text, std::size_t room);
// COLUMNS when it is a positive number, else the terminal's, else 120.
std::size_t terminal_width();

// One self-rewriting status line on standard error while usage loads.
// Loaders on the same thread that open their own handle share the line.
class UsageLoadProgress {
 public:
  explicit UsageLoadProgress(bool enabled);
  ~UsageLoadProgress();
  UsageLoadProgress(const UsageLoadProgress&) = delete;
  UsageLoadProgress& operator=(const UsageLoadProgress&) = delete;

  void set_state(UsageLoadAgent agent, LoadProgressState state);
  void set_status(std::optional<std::string> status);
  void stop();

  bool enabled() const { return enabled_; }
  bool owner() const { return owner_; }
  // The text the next frame would show (for callers that report it elsewhere).
  std::optional<std::string> current_text() const;

  struct Shared {
    std::mutex mutex;
    ProgressState state;
  };
  struct StopSignal {
    std::mutex mutex;
    std::condition_variable wake;
    bool running = true;
  };

 private:
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<StopSignal> stop_;
  std::thread drawer_;
  bool enabled_ = false;
  bool owner_ = false;
  bool stopped_ = false;
};

}  // namespace meterra
