// The commands the entry point hands the process to: the interactive start
// and attach, action sending, subscription and session management.
#pragma once

#include <optional>
#include <string>

#include "cli.hpp"
#include "input/config.hpp"

namespace hy_loom {

using korrin::cli::CliArgs;

// Starts or attaches a session and runs the client for as long as it
// switches sessions.
void start_client_with_initial_tab(const CliArgs& args, std::optional<std::size_t> tab);

// Chooses the target of a one-shot command: the name, or a message and the
// status to end with.
struct SessionChoice {
    std::optional<std::string> target;
    std::string err;
    int status = 0;
};
SessionChoice choose_target_session(const std::vector<std::string>& live, const std::optional<std::string>& requested,
                                    const std::optional<std::string>& env_session, std::string_view prompt);

[[noreturn]] void send_action_to_session(korrin::CliAction action, const std::optional<std::string>& session,
                                         const std::optional<korrin::Config>& config,
                                         std::optional<std::uint16_t> client_id);
void subscribe_to_session(const korrin::cli::SubscribeCli& sub, const std::optional<std::string>& session);

// The session management commands; each ends the process or returns.
void run_session_command(const CliArgs& args, const korrin::cli::Sessions& command);

// A session name from a folder's last component, or nothing when none fits.
std::optional<std::string> name_from_folder(const std::string& folder_name, const std::vector<std::string>& taken);

}  // namespace hy_loom
