// The options as arguments of the `options` command: 43 long flags and five
// positional values.
#pragma once

#include <map>
#include <string>

#include "input/options.hpp"
#include "result.hpp"

#include <optional>

#include "pane_size.hpp"

namespace CLI {
class App;
class Option;
}

namespace korrin {

// The raw texts the parser accepted, by argument identifier ("mouse-mode").
struct ParsedOptionArgs {
    std::map<std::string, std::string> values;
};

// Declares the 48 arguments on `app`; accepted values land in `parsed`.
void declare_option_args(CLI::App& app, ParsedOptionArgs& parsed);

// Moves the parsed values out into an Options; the messages are the
// value-validation texts ("Invalid value for web-server-port: ...").
Result<Options, std::string> options_from_parsed_args(ParsedOptionArgs& parsed);

// A `direction` argument of the session and action commands: the words of
// Direction's text reader; anything else is refused with its message.
CLI::Option* add_direction_option(CLI::App& app, const std::string& name, std::optional<Direction>& out,
                                  const std::string& help);

}  // namespace korrin
