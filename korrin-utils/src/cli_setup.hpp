// The `setup` command's own actions: printing the built-in configuration,
// layouts, completion scripts and auto-start snippets, and the check report.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli.hpp"

namespace korrin::cli {

// What an action printed and the status it ends with.
struct SetupOutcome {
    std::string out;
    std::string err;
    int status = 0;
};

// The actions that run before any configuration is read (so they work with
// a broken configuration file); nothing when none of them was asked for.
std::optional<SetupOutcome> setup_before_loading(const SetupCli& setup);
// The report of `setup --check`.
SetupOutcome setup_check(const CliArgs& args);

// The generated completion script of a shell, without its extras; nothing
// for a shell that is not known.
std::optional<std::string> completion_script(std::string_view shell);
SetupOutcome generate_completion(std::string_view shell);
SetupOutcome generate_auto_start(std::string_view shell);

}  // namespace korrin::cli
