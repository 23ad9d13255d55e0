// The client router: one thread "server_router" per connection, reading the
// client's messages and turning them into instructions for the server
// threads.
#pragma once

#include "os_input_output.hpp"
#include "server_instruction.hpp"
#include "session_state.hpp"

namespace korrin {

Status route_thread_main(SharedSessionData session_data, SharedSessionState session_state,
                         std::shared_ptr<ServerOsApi> os_input, SenderWithContext<ServerInstruction> to_server,
                         ClientReceiver receiver, ClientId client_id);

// The caller label a client declares: at most 64 of its letters, digits and
// "-./:_" characters, or "anonymous".
std::string sanitize_caller_label(std::string_view text);

}  // namespace korrin
