// What an action asks a new pane to run: a command, or a file to open in the
// user's editor; and the resolved form a terminal pane is spawned from.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "data/session_info.hpp"
#include "input/action_path.hpp"
#include "pane_size.hpp"

namespace korrin {

struct RunCommandAction {
    PathValue command;
    std::vector<std::string> args;
    std::optional<PathValue> cwd;
    std::optional<Direction> direction;
    bool hold_on_close = false;
    bool hold_on_start = false;
    std::optional<OriginatingPlugin> originating_plugin;
    bool use_terminal_title = false;
    friend bool operator==(const RunCommandAction&, const RunCommandAction&) = default;
};

struct RunCommand {
    PathValue command;
    std::vector<std::string> args;
    std::optional<PathValue> cwd;
    bool hold_on_close = false;
    bool hold_on_start = false;
    std::optional<OriginatingPlugin> originating_plugin;
    bool use_terminal_title = false;

    static RunCommand from(const RunCommandAction& a);
    // The command path and each argument after one blank, unquoted.
    std::string display() const;
    friend bool operator==(const RunCommand&, const RunCommand&) = default;
};

struct OpenFilePayload {
    PathValue path;
    std::optional<std::uint64_t> line_number;
    std::optional<PathValue> cwd;
    std::optional<OriginatingPlugin> originating_plugin;

    OpenFilePayload with_originating_plugin(OriginatingPlugin plugin) const;
    friend bool operator==(const OpenFilePayload&, const OpenFilePayload&) = default;
};

struct TerminalAction {
    std::variant<OpenFilePayload, RunCommand> value;

    // What a new pane runs, given the action's own command and the session's
    // default shell.
    static std::optional<TerminalAction> for_new_pane(std::optional<RunCommand> command,
                                                      std::optional<TerminalAction> default_shell);
    friend bool operator==(const TerminalAction&, const TerminalAction&) = default;
};

}  // namespace korrin
