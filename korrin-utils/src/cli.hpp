// The parsed `hy-loom` command line: global options, the top-level command
// and the records of its commands, and the readers that fill them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "input/action_cli.hpp"
#include "input/options.hpp"
#include "pane_size.hpp"
#include "result.hpp"

namespace korrin::cli {

namespace fs = std::filesystem;

inline constexpr std::string_view PROGRAM_NAME = "hy-loom";
inline constexpr std::string_view PROGRAM_VERSION = "4.5.4+g3097b83e";
inline constexpr std::string_view PROGRAM_ABOUT = "hy-loom \xE2\x9A\x92 (halcyra runtime)";
// The Unix socket address holds 104 bytes including the terminating zero.
inline constexpr std::size_t SOCKET_PATH_LIMIT = 104;

// A refused command line. `with_usage` asks for the root command's usage
// text under the message (the conversion's failures).
struct UsageError {
    enum class Kind {
        InvalidValue,
        UnexpectedArgument,
        ValueValidation,
        ArgumentConflict,
        MissingRequiredArgument,
        MissingSubcommand,
        UnrecognizedSubcommand,
        InvalidUtf8,
        Parser,
    };
    Kind kind = Kind::Parser;
    std::string message;
    bool with_usage = false;
};

template <class T>
using CliResult = Result<T, UsageError>;

struct SetupCli {
    bool dump_config = false;
    bool clean = false;
    bool check = false;
    std::optional<std::string> dump_layout;
    std::optional<std::string> dump_swap_layout;
    // Absent; present without a folder (nullopt inside); present with one.
    std::optional<std::optional<fs::path>> dump_plugins;
    std::optional<std::string> generate_completion;
    std::optional<std::string> generate_auto_start;
    bool install_halcyra_layouts = false;
    std::optional<fs::path> halcyra_root;
};

struct WebCli {
    bool start = false;
    bool stop = false;
    bool status = false;
    std::optional<std::uint64_t> timeout;
    bool daemonize = false;
    std::optional<std::uint64_t> server_startup_timeout;
    bool create_token = false;
    std::optional<std::string> token_name;
    bool create_read_only_token = false;
    std::optional<std::string> revoke_token;
    bool revoke_all_tokens = false;
    bool list_tokens = false;
    std::optional<std::string> ip;  // checked to be an IPv4 or IPv6 address
    std::optional<std::uint16_t> port;
    std::optional<fs::path> cert;
    std::optional<fs::path> key;
};

enum class SubscribeFormat { Raw, Json };

struct SubscribeCli {
    std::vector<std::string> pane_id;
    std::optional<std::size_t> scrollback;
    SubscribeFormat format = SubscribeFormat::Raw;
    bool ansi = false;
};

struct RepairKeyBindings {
    bool dry_run = false;
};

struct DoctorCli {
    bool json = false;
};

struct PrepareProjectCli {
    fs::path root;
    std::optional<std::string> requested_session;
    std::optional<std::string> layout_json;
};

// The session commands.
namespace sessions {

struct ListSessions {
    bool no_formatting = false;
    bool short_ = false;
    bool reverse = false;
};
struct ListAliases {};
struct Attach {
    std::optional<std::string> session_name;
    bool create = false;
    bool create_background = false;
    std::optional<std::size_t> index;
    std::optional<Options> options;  // the `options` subcommand
    bool force_run_commands = false;
    std::optional<std::string> token;
    bool remember = false;
    bool forget = false;
    std::optional<fs::path> ca_cert;
    bool insecure = false;
};
struct Watch {
    std::optional<std::string> session_name;
};
struct Visit {
    std::string session_name;
    std::optional<std::size_t> tab;
};
struct ProjectWorkspace {
    std::string session_name;
    std::optional<std::size_t> tab;
};
struct KillSession {
    std::optional<std::string> target_session;
    bool yes = false;
    bool force = false;
};
struct DeleteSession {
    std::optional<std::string> target_session;
    bool force = false;
};
struct KillAllSessions {
    bool yes = false;
};
struct DeleteAllSessions {
    bool yes = false;
    bool force = false;
};
struct Run {
    std::vector<std::string> command;
    std::optional<Direction> direction;
    std::optional<fs::path> cwd;
    bool floating = false;
    bool in_place = false;
    bool close_replaced_pane = false;
    std::optional<std::string> name;
    bool close_on_exit = false;
    bool start_suspended = false;
    std::optional<std::string> x, y, width, height;
    std::optional<bool> pinned;
    bool stacked = false;
    bool blocking = false;
    bool block_until_exit_success = false;
    bool block_until_exit_failure = false;
    bool block_until_exit = false;
    bool near_current_pane = false;
    std::optional<bool> borderless;
    std::optional<std::size_t> tab_id;
};
struct Plugin {
    std::string url;
    std::optional<std::map<std::string, std::string>> configuration;
    bool floating = false;
    bool in_place = false;
    bool close_replaced_pane = false;
    bool skip_plugin_cache = false;
    std::optional<std::string> x, y, width, height;
    std::optional<bool> pinned;
    std::optional<bool> borderless;
    std::optional<std::size_t> tab_id;
};
struct Edit {
    std::string file;
    std::optional<std::size_t> line_number;
    std::optional<Direction> direction;
    bool in_place = false;
    bool close_replaced_pane = false;
    bool floating = false;
    std::optional<fs::path> cwd;
    std::optional<std::string> x, y, width, height;
    std::optional<bool> pinned;
    bool near_current_pane = false;
    std::optional<bool> borderless;
    std::optional<std::size_t> tab_id;
};
struct Pipe {
    std::optional<std::string> name;
    std::optional<std::string> payload;
    std::optional<std::map<std::string, std::string>> args;
    std::optional<std::string> plugin;
    std::optional<std::map<std::string, std::string>> plugin_configuration;
};
struct TriageRun {
    std::string run;
    std::int32_t exit_code = 0;
    std::optional<std::string> bucket;  // "finalized", "failed" or "needs-attention"
    std::optional<std::string> origin_session;
    std::optional<std::string> origin_tab;
    std::optional<std::string> pane_id;
    std::optional<fs::path> runtime_transcript;
    std::optional<fs::path> cwd;
    bool dry_run = false;
    std::optional<std::int32_t> transfer_lock_fd;
    std::uint64_t settlement_revision = 0;
    std::vector<std::string> command;
};

}  // namespace sessions

using Sessions = std::variant<sessions::ListSessions, sessions::ListAliases, sessions::Attach, sessions::Watch,
                              sessions::Visit, sessions::ProjectWorkspace, sessions::KillSession,
                              sessions::DeleteSession, sessions::KillAllSessions, sessions::DeleteAllSessions,
                              sessions::Run, sessions::Plugin, sessions::Edit, sessions::Pipe, sessions::TriageRun>;

// The top-level command.
struct OptionsCommand {
    Options options;
};
struct ActionCommand {
    korrin::CliAction action;
};
using Command = std::variant<OptionsCommand, SetupCli, WebCli, ActionCommand, Sessions, SubscribeCli, DoctorCli,
                             RepairKeyBindings, PrepareProjectCli>;

struct CliArgs {
    std::optional<std::size_t> max_panes;
    std::optional<fs::path> data_dir;
    std::optional<fs::path> server;
    std::optional<std::string> session;
    std::optional<std::uint16_t> client_id;
    std::optional<std::string> expected_session_incarnation;
    std::optional<fs::path> layout;
    std::optional<std::string> layout_string;
    std::optional<fs::path> new_session_with_layout;
    std::optional<fs::path> config;
    std::optional<fs::path> config_dir;
    std::optional<Command> command;
    bool debug = false;
    bool build_info = false;
    bool guest_workspace = false;
    std::optional<std::string> workspace_projection;

    // Reads the process arguments; a usage error, help or version ends the
    // process here.
    static CliArgs parse(int argc, char** argv);

    template <class T>
    const T* command_as() const {
        return command ? std::get_if<T>(&*command) : nullptr;
    }
    template <class T>
    const T* session_command_as() const {
        const Sessions* s = command_as<Sessions>();
        return s ? std::get_if<T>(s) : nullptr;
    }
};

// What a refused or answered command line prints and how the process ends.
struct ParseExit {
    int status = 2;
    std::string out;
    std::string err;
};

// The whole reader without ending the process: the argument list starts
// with the program path.
std::variant<CliArgs, ParseExit> try_parse(const std::vector<std::string>& args);

// The hand-written readers for command lines holding "subscribe" or "web".
CliResult<CliArgs> try_parse_subscribe_from(const std::vector<std::string>& args);
CliResult<CliArgs> try_parse_web_from(const std::vector<std::string>& args);
CliResult<void> validate_web_cli(const WebCli& web);

// The number readers: an optional "+" then decimal digits.
Result<std::uint64_t, std::string> parse_unsigned(std::string_view text, std::uint64_t max);
CliResult<std::uint16_t> parse_u16(std::string_view text);
CliResult<std::uint64_t> parse_u64(std::string_view text, std::string_view label);
CliResult<std::size_t> parse_usize(std::string_view text);
// "true" or "false" exactly.
Result<bool, std::string> parse_bool_text(std::string_view text);
// An IPv4 address in dotted decimal or an IPv6 address in its text form.
bool is_ip_address(std::string_view text);

// The session-name check: the socket path built from the name must fit the
// socket address. Returns the accepted name or the refusal reason.
Result<std::string, std::string> validate_session(std::string_view name);
Result<std::string, std::string> validate_session_in(std::string_view name, const fs::path& socket_dir);

// The root command's usage text (for errors of the conversion).
std::string root_usage();
// The root command's full help text.
std::string root_help();

}  // namespace korrin::cli
