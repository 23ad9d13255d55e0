// The fields that a command to run has wherever it travels (an action's
// command, a layout pane's command): everything but the direction, which only
// actions give meaning to.
#pragma once

#include <utility>

#include "contract.pb.h"
#include "contract/originating_plugin_conversion.hpp"
#include "fs_util.hpp"
#include "result.hpp"

namespace korrin::contract {

template <class C>
Result<void> read_command_fields(const wire::RunCommandAction& msg, C& out) {
    out.command = decltype(out.command)(msg.command());
    out.args.assign(msg.args().begin(), msg.args().end());
    if (msg.has_cwd()) out.cwd = typename decltype(out.cwd)::value_type(msg.cwd());
    out.hold_on_close = msg.hold_on_close();
    out.hold_on_start = msg.hold_on_start();
    out.use_terminal_title = msg.use_terminal_title();
    return read_originating_plugin(msg, out.originating_plugin);
}

template <class C>
void write_command_fields(const C& command, wire::RunCommandAction& out) {
    out.set_command(lossy_path_text(command.command));
    for (const auto& arg : command.args) out.add_args(arg);
    if (command.cwd) out.set_cwd(lossy_path_text(*command.cwd));
    out.set_hold_on_close(command.hold_on_close);
    out.set_hold_on_start(command.hold_on_start);
    if (command.originating_plugin) {
        originating_plugin_to_proto(*command.originating_plugin, *out.mutable_originating_plugin());
    }
    out.set_use_terminal_title(command.use_terminal_title);
}

}  // namespace korrin::contract
