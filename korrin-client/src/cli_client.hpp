// The one-shot client: delivers actions to a running session from a shell,
// prints what the session answers and ends with a status for the shell.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/action.hpp"
#include "os_input_output.hpp"

namespace korrin::client {

// Ends the process (status 124) when the command hears nothing from the
// session for the time-to-live.
class ActionDeadline {
public:
    static ActionDeadline arm(const std::string& caller);
    ActionDeadline(ActionDeadline&&) = default;
    ~ActionDeadline();
    void mark_activity();
    void disarm();

private:
    struct Cells {
        std::atomic<bool> disarmed{false};
        std::atomic<std::uint64_t> last_activity_ms{0};
    };
    explicit ActionDeadline(std::shared_ptr<Cells> cells) : cells_(std::move(cells)) {}
    std::shared_ptr<Cells> cells_;
};

// Time-to-live from the environment's text: 60 by default, 1 to 3600.
std::uint64_t action_ttl_seconds(const std::optional<std::string>& text);
std::string expired_client_line(const std::string& caller, std::uint64_t ttl_seconds);
// The caller label: the variable unless it is empty or only white space.
std::string caller_name(const std::optional<std::string>& text);
// The pane a command runs in, from the two variables' values.
std::optional<std::uint32_t> terminal_id_from(const std::optional<std::string>& primary,
                                              const std::optional<std::string>& alias);

int start_cli_client(std::unique_ptr<ClientOsApi> os_input, const std::string& session_name,
                     std::vector<Action> actions, std::optional<std::uint16_t> client_id);

}  // namespace korrin::client
