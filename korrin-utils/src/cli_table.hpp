// One argument of a command as a row of a table, declared onto the
// command-line parser, and the values the parser found for a command.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli.hpp"
#include "input/options_cli.hpp"

namespace CLI {
class App;
class Option;
}

namespace korrin::cli {

struct ArgSpec {
    enum class Kind {
        Flag,            // no value; true when given
        Value,           // one value per occurrence; the last one wins
        ValueOnce,       // one value; a second occurrence is refused
        List,            // one value per occurrence; all kept in order
        OptionalValue,   // zero or one value
        Positional,      // one word
        PositionalList,  // any number of words
        Trailing,        // every word after "--"
    };
    ArgSpec(std::string id_, Kind kind_, char short_name_ = 0, std::string value_name_ = "", std::string help_ = "")
        : id(std::move(id_)), kind(kind_), short_name(short_name_), value_name(std::move(value_name_)),
          help(std::move(help_)) {}

    std::string id;  // the long name without dashes, or the positional's id
    Kind kind = Kind::Flag;
    char short_name = 0;
    std::string value_name;
    std::string help;
    bool required = false;
    bool hidden = false;
    // A reason text when the value is refused, else nothing.
    std::function<std::optional<std::string>(const std::string&)> check;
    std::vector<std::string> conflicts;
    std::vector<std::string> requires_;
};

// What the parser found for one command, by argument id; the chosen
// subcommand's own values below it.
struct Parsed {
    std::map<std::string, std::vector<std::string>> values;
    std::set<std::string> given;
    std::optional<std::string> subcommand;
    std::shared_ptr<Parsed> sub;

    bool has(const std::string& id) const { return given.count(id) != 0; }
    std::optional<std::string> last(const std::string& id) const;
    std::vector<std::string> all(const std::string& id) const;
};

// The arguments of one command as declared; read back after the parse.
class DeclaredArgs {
public:
    void declare(CLI::App& app, const std::vector<ArgSpec>& entries);
    // `trailing`: the words after "--", handed to the command's trailing
    // argument (emptied when taken).
    CliResult<void> collect(Parsed& into, std::vector<std::string>* trailing = nullptr) const;

private:
    std::vector<std::pair<ArgSpec, CLI::Option*>> options_;
};

// Checks the shared value kinds attach.
std::optional<std::string> check_unsigned(const std::string& v, std::uint64_t max);
std::optional<std::string> check_bool_text(const std::string& v);
std::optional<std::string> check_direction(const std::string& v);

// The conversions shared by the session and action commands.
CliResult<std::optional<bool>> pinned_of(const Parsed& p, const std::string& id = "pinned");
std::optional<std::map<std::string, std::string>> plugin_config_of(const Parsed& p, const std::string& id);
UsageError missing_argument(const std::string& id);

// The floating-pane geometry texts and the pinned flag of a pane-opening
// command, shared by the session and action commands.
template <class T>
CliResult<void> read_floating_geometry(const Parsed& p, T& out) {
    out.x = p.last("x");
    out.y = p.last("y");
    out.width = p.last("width");
    out.height = p.last("height");
    auto pinned = pinned_of(p);
    if (!pinned) return Err(pinned.error());
    out.pinned = *pinned;
    return {};
}

// The action subcommands: declared onto `action`, decoded from its values.
void declare_action_subcommands(CLI::App& action, std::map<std::string, DeclaredArgs>& declared);
CliResult<korrin::CliAction> cli_action_from_parsed(const Parsed& action);

// The flags of an `options` subcommand, filled by the parser.
struct OptionArgsHolder {
    ParsedOptionArgs parsed;
    CLI::App* app = nullptr;
};

// The session commands: declared onto the root, converted from their values.
void declare_session_commands(CLI::App& root, std::map<std::string, DeclaredArgs>& declared,
                              OptionArgsHolder& attach_options);
bool is_session_command(const std::string& name);
CliResult<Sessions> sessions_from_parsed(const std::string& name, const Parsed& parsed,
                                         OptionArgsHolder& attach_options);

// Declares the whole command line and hands the root command to `use`.
void with_command_tree(const std::function<void(const CLI::App&)>& use);

}  // namespace korrin::cli
