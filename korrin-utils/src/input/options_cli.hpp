// The options as arguments of the `options` command: 43 long flags and five
// positional values.
#pragma once

#include <map>
#include <string>

#include "input/options.hpp"
#include "result.hpp"

namespace CLI {
class App;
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

}  // namespace korrin
