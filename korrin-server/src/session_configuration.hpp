// Changes of the session's configuration: plugins reconfigure a client or
// rebind keys (optionally saving to the configuration file), the file watcher
// reports the file's new content, and every change reaches the screen,
// plugin and pty threads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "input/config.hpp"
#include "reconfigure_params.hpp"
#include "server_instruction.hpp"
#include "session_state.hpp"

namespace korrin::session_configuration {

using Changes = std::vector<std::pair<ClientId, Config>>;

// Replaces the saved configuration; every client entry that differed takes
// it and is reported.
Changes change_saved_config(SessionConfiguration& sc, const Config& next);

// What the screen is told of one client's configuration.
ReconfigureParams reconfigure_params(ClientId client, const Config& config);

// Hands each change to the screen, plugin and pty threads (in that order)
// and keeps the session's default shell current. Call with the session
// data's write lock held.
void propagate_configuration_changes(SessionMetaData& meta, const Changes& changes, bool was_written_to_disk);

// The server loop's arms. `data` must hold a running session.
void reconfigure(const SharedSessionData& data, server_instr::Reconfigure& i);
void rebind_keys(const SharedSessionData& data, server_instr::RebindKeys& i);
// The file's content becomes the saved configuration of every client.
void config_written_to_disk(const SharedSessionData& data, const Config& config);
void failed_to_write_config_to_disk(const SharedSessionData& data, server_instr::FailedToWriteConfigToDisk& i);

}  // namespace korrin::session_configuration
