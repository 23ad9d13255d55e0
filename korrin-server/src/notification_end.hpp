// The completion token of an action that finishes on another thread, and the
// one result its waiting side receives when the token is let go.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "channels.hpp"
#include "data/pane_id.hpp"
#include "data/unblock_condition.hpp"

namespace korrin {

struct ActionCompletionResult {
    std::optional<std::uint64_t> affected_tab_id;
    std::optional<std::string> error_message;
    std::optional<std::string> stdout_message;
    std::optional<std::int32_t> exit_status;
    std::optional<PaneId> affected_pane_id;
    friend bool operator==(const ActionCompletionResult&, const ActionCompletionResult&) = default;
};

enum class NotificationResolution : std::uint8_t { Pending, Success, Failure };

inline constexpr const char* COMPLETION_DROPPED_PENDING =
    "action completion dropped before explicit success or failure resolution";

// Owned by one instruction or task at a time and moved along with the work.
// Letting go of the token that holds the channel delivers exactly one result;
// a clone never holds the channel and so never delivers.
class NotificationEnd {
public:
    NotificationEnd() = default;
    explicit NotificationEnd(Sender<ActionCompletionResult> channel,
                             std::optional<NotificationResolution> resolution = std::nullopt);
    NotificationEnd(NotificationEnd&& other) noexcept;
    NotificationEnd& operator=(NotificationEnd&& other) noexcept;
    NotificationEnd(const NotificationEnd&) = delete;
    NotificationEnd& operator=(const NotificationEnd&) = delete;
    ~NotificationEnd();

    NotificationEnd clone() const;
    void mark_failure(std::string message);
    void mark_success() { resolution = NotificationResolution::Success; }
    bool has_channel() const { return channel_.has_value(); }
    // Delivers now (as the destructor would) and leaves the token inert.
    void release();

    std::optional<NotificationResolution> resolution;
    std::optional<std::int32_t> exit_status;
    std::optional<UnblockCondition> unblock_condition;
    std::optional<PaneId> affected_pane_id;
    std::optional<std::uint64_t> affected_tab_id;
    std::optional<std::string> error_message;
    std::optional<std::string> stdout_message;

private:
    std::optional<Sender<ActionCompletionResult>> channel_;
};

// A fresh token with its one-shot channel; the receiver stays with the waiter.
std::pair<NotificationEnd, Receiver<ActionCompletionResult>> completion_channel(
    std::optional<NotificationResolution> resolution = std::nullopt);

void complete_action_immediately(const Sender<ActionCompletionResult>& channel);

// Marks a present token failed with the message and lets it go.
void refuse_plugin_completion(std::optional<NotificationEnd> completion, std::string message);

// Waits at most `timeout_secs` for the result; time-outs and closed channels
// come back as failures whose texts say the work was not cancelled.
ActionCompletionResult wait_for_action_completion_with_timeout(const Receiver<ActionCompletionResult>& receiver,
                                                               const std::string& action_name,
                                                               std::uint64_t timeout_secs);

}  // namespace korrin
