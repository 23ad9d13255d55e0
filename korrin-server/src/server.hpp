// The whole life of a session server process: what the program entry calls
// when it is started with `--server <socket path>`.
#pragma once

#include <filesystem>
#include <memory>

#include "os_input_output.hpp"

namespace korrin {

// Detaches (unless HY_LOOM_SERVER_FOREGROUND is exactly "1"), owns the
// socket, serves clients until the session ends, then stops the session
// threads and removes the socket. Exits the process with status 1 when the
// socket cannot be owned or served.
void start_server(std::shared_ptr<ServerOsApi> os_input, std::filesystem::path socket_path);

}  // namespace korrin
