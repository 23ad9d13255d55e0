#include "notification_end.hpp"

#include <spdlog/spdlog.h>

#include <chrono>
#include <thread>

namespace korrin {

NotificationEnd::NotificationEnd(Sender<ActionCompletionResult> channel,
                                 std::optional<NotificationResolution> res)
    : resolution(res), channel_(std::move(channel)) {}

NotificationEnd::NotificationEnd(NotificationEnd&& o) noexcept
    : resolution(o.resolution),
      exit_status(o.exit_status),
      unblock_condition(o.unblock_condition),
      affected_pane_id(o.affected_pane_id),
      affected_tab_id(o.affected_tab_id),
      error_message(std::move(o.error_message)),
      stdout_message(std::move(o.stdout_message)),
      channel_(std::move(o.channel_)) {
    o.channel_.reset();
}

NotificationEnd& NotificationEnd::operator=(NotificationEnd&& o) noexcept {
    if (this == &o) return *this;
    release();
    resolution = o.resolution;
    exit_status = o.exit_status;
    unblock_condition = o.unblock_condition;
    affected_pane_id = o.affected_pane_id;
    affected_tab_id = o.affected_tab_id;
    error_message = std::move(o.error_message);
    stdout_message = std::move(o.stdout_message);
    channel_ = std::move(o.channel_);
    o.channel_.reset();
    return *this;
}

NotificationEnd::~NotificationEnd() { release(); }

NotificationEnd NotificationEnd::clone() const {
    NotificationEnd c;
    c.resolution = resolution;
    c.exit_status = exit_status;
    c.unblock_condition = unblock_condition;
    c.affected_pane_id = affected_pane_id;
    c.affected_tab_id = affected_tab_id;
    c.error_message = error_message;
    c.stdout_message = stdout_message;
    return c;
}

void NotificationEnd::mark_failure(std::string message) {
    error_message = std::move(message);
    if (!exit_status || *exit_status == 0) exit_status = 1;
    resolution = NotificationResolution::Failure;
}

void NotificationEnd::release() {
    if (!channel_) return;
    auto channel = std::move(*channel_);
    channel_.reset();
    if (resolution == NotificationResolution::Pending) {
        exit_status = 1;
        error_message = COMPLETION_DROPPED_PENDING;
        resolution = NotificationResolution::Failure;
    } else if (resolution == NotificationResolution::Failure) {
        if (!exit_status || *exit_status == 0) exit_status = 1;
    }
    ActionCompletionResult r{affected_tab_id, error_message, stdout_message, exit_status, affected_pane_id};
    (void)channel.send(std::move(r));
}

std::pair<NotificationEnd, Receiver<ActionCompletionResult>> completion_channel(
    std::optional<NotificationResolution> resolution) {
    auto [tx, rx] = bounded<ActionCompletionResult>(1);
    return {NotificationEnd(std::move(tx), resolution), std::move(rx)};
}

void complete_action_immediately(const Sender<ActionCompletionResult>& channel) {
    (void)channel.send(ActionCompletionResult{});
}

void refuse_plugin_completion(std::optional<NotificationEnd> completion, std::string message) {
    if (!completion) return;
    completion->mark_failure(std::move(message));
    completion->release();
}

ActionCompletionResult wait_for_action_completion_with_timeout(const Receiver<ActionCompletionResult>& receiver,
                                                               const std::string& action_name,
                                                               std::uint64_t timeout_secs) {
    const std::string shown = std::to_string(timeout_secs) + "s";
    auto got = receiver.recv_timeout(std::chrono::seconds(timeout_secs));
    if (got.ok()) return std::move(got.value());
    ActionCompletionResult failed;
    failed.exit_status = 1;
    if (got.error() == RecvTimeoutError::Timeout) {
        spdlog::error("Action {} did not complete within {} timeout", action_name, shown);
        failed.error_message = "action '" + action_name + "' did not acknowledge completion within " + shown +
                               "; outcome unresolved, execution is not cancelled";
    } else {
        const std::string why = "receiving on a closed channel";
        spdlog::error("Failed to wait for action {}: {}", action_name, why);
        failed.error_message = "action '" + action_name + "' completion channel closed before acknowledgement: " +
                               why + "; outcome unresolved, execution is not cancelled";
    }
    return failed;
}

}  // namespace korrin
