// What an action asks a new pane to run, between wire and domain: a command
// to start or a file to open in the user's editor.
#pragma once

#include "contract.pb.h"
#include "input/command.hpp"
#include "result.hpp"

namespace korrin::contract {

Result<OpenFilePayload> open_file_from_proto(const wire::OpenFilePayload& msg);
wire::OpenFilePayload open_file_to_proto(const OpenFilePayload& payload);

// The direction is checked first: "Invalid Direction: {}".
Result<RunCommandAction> run_command_action_from_proto(const wire::RunCommandAction& msg);
wire::RunCommandAction run_command_action_to_proto(const RunCommandAction& action);

}  // namespace korrin::contract
