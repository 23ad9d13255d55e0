// What a terminal runs: a command as given, or the user's editor opening a
// file (with a failover command for editors that may refuse a line number).
#pragma once

#include <filesystem>
#include <optional>

#include "input/command.hpp"
#include "result.hpp"

namespace korrin {

struct PreparedCommand {
    RunCommand command;
    std::optional<RunCommand> failover;
};

// `default_editor`, else EDITOR, else VISUAL, else "vi" opens a file. A file
// path that is not UTF-8 fails this spawn only.
Result<PreparedCommand> build_terminal_command(const TerminalAction& action,
                                               const std::optional<std::filesystem::path>& default_editor);

// Whether the command names a regular file (itself, under its working
// folder, or along PATH). Executability is not tested.
bool command_exists(const RunCommand& command);

}  // namespace korrin
