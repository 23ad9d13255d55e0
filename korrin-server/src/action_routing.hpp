// Executes one action for one client: turns it into instructions for the
// screen, pty, plugin and server threads and waits, for a time that depends
// on the action, for the thread that finishes the work to report back.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "client_to_server_msg.hpp"
#include "data/input_mode.hpp"
#include "input/action.hpp"
#include "input/command.hpp"
#include "notification_end.hpp"
#include "session_state.hpp"
#include "thread_bus.hpp"

namespace korrin {

struct RouteActionRequest {
    ThreadSenders senders;
    std::optional<TerminalAction> default_shell;
    Action action;
    // The pane the caller runs in, when it runs in one.
    std::optional<PaneId> pane_id;
    std::string caller = "anonymous";
    // The connection's pipe ids already tied to a client; absent for plugins.
    std::set<std::string>* seen_pipe_ids = nullptr;
    // Set when a one-shot command-line client waits for the answer.
    std::optional<ClientId> cli_client_id;
    ClientId client_id = 0;
    std::optional<InputMode> default_mode;
};

struct RouteActionOutcome {
    bool should_break = false;
    std::optional<ActionCompletionResult> completion;
};

// Blocks until the action's completion arrives or its wait runs out. A send
// that fails is the only error; an unanswered action is a failed outcome.
Result<RouteActionOutcome> route_action(RouteActionRequest request);

// What a command-line caller is told about a finished action.
ServerToClientMsg cli_action_completion_message(const std::optional<ActionCompletionResult>& result);

// The interactive client a command-line action acts for, or the sentence
// that refuses it.
std::variant<ClientId, std::string> validated_cli_action_origin(const SessionState& state,
                                                                std::optional<ClientId> named, ClientId own,
                                                                const Action& action);

// Actions that answer their command-line caller themselves; their completion
// is only sent when it reports a failure.
bool answers_caller_itself(const Action& action);

}  // namespace korrin
