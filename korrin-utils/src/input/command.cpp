#include "input/command.hpp"

namespace korrin {

RunCommand RunCommand::from(const RunCommandAction& a) {
    return RunCommand{a.command,       a.args,          a.cwd, a.hold_on_close, a.hold_on_start, a.originating_plugin,
                      a.use_terminal_title};
}

std::string RunCommand::display() const {
    std::string out = command.lossy();
    for (const auto& arg : args) {
        out += ' ';
        out += arg;
    }
    return out;
}

OpenFilePayload OpenFilePayload::with_originating_plugin(OriginatingPlugin plugin) const {
    OpenFilePayload copy = *this;
    copy.originating_plugin = std::move(plugin);
    return copy;
}

std::optional<TerminalAction> TerminalAction::for_new_pane(std::optional<RunCommand> command,
                                                           std::optional<TerminalAction> default_shell) {
    if (!command) return default_shell;
    if (!command->command.empty() || !default_shell) return TerminalAction{std::move(*command)};
    if (command->cwd) {
        std::visit([&](auto& shell) { shell.cwd = command->cwd; }, default_shell->value);
    }
    return default_shell;
}

}  // namespace korrin
