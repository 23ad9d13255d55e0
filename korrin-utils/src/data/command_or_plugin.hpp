// What a new pane should run first: a plugin, a command or a file to open.
#pragma once

#include <variant>

#include "input/command.hpp"
#include "input/layout.hpp"

namespace korrin {

struct CommandOrPlugin {
    std::variant<RunPluginOrAlias, RunCommandAction, OpenFilePayload> value;
    friend bool operator==(const CommandOrPlugin&, const CommandOrPlugin&) = default;
};

}  // namespace korrin
