// A command-line caller's pending completion. Whoever drops it last delivers
// its result to the waiting caller, so a completion is never lost silently.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "data/pane_id.hpp"
#include "data/unblock_condition.hpp"

namespace korrin::panes {

enum class NotificationResolution : std::uint8_t { Success, Failure };

struct NotificationEnd {
  // Called once, when the completion is dropped; the router supplies it.
  std::function<void(const NotificationEnd&)> deliver;
  std::optional<NotificationResolution> resolution;
  std::optional<int> exit_status;
  std::optional<UnblockCondition> unblock_condition;
  std::optional<PaneId> affected_pane_id;
  std::optional<std::uint32_t> affected_tab_id;
  std::optional<std::string> error_message;
  std::optional<std::string> stdout_message;

  NotificationEnd() = default;
  explicit NotificationEnd(std::function<void(const NotificationEnd&)> on_drop) : deliver(std::move(on_drop)) {}
  NotificationEnd(const NotificationEnd&) = delete;
  NotificationEnd& operator=(const NotificationEnd&) = delete;
  NotificationEnd(NotificationEnd&& o) noexcept { *this = std::move(o); }
  NotificationEnd& operator=(NotificationEnd&& o) noexcept {
    if (this != &o) {
      finish();
      deliver = std::exchange(o.deliver, nullptr);
      resolution = o.resolution;
      exit_status = o.exit_status;
      unblock_condition = o.unblock_condition;
      affected_pane_id = o.affected_pane_id;
      affected_tab_id = o.affected_tab_id;
      error_message = std::move(o.error_message);
      stdout_message = std::move(o.stdout_message);
    }
    return *this;
  }
  ~NotificationEnd() { finish(); }

 private:
  void finish() {
    if (auto d = std::exchange(deliver, nullptr)) d(*this);
  }
};

}  // namespace korrin::panes
