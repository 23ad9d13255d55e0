// The thread that reads the user's terminal: separates the host terminal's
// replies from the user's input and turns the input into keys.
#pragma once

#include <memory>

#include "instructions.hpp"
#include "os_input_output.hpp"
#include "queue.hpp"

namespace korrin::client {

// The queries written once at start; their answers come back on stdin.
inline constexpr std::string_view HOST_QUERY = "\x1b[14t\x1b[16t\x1b]11;?\x1b\\\x1b]10;?\x1b\\\x1b[?2026$p";
// How long a lone Escape or an unfinished sequence waits for more bytes.
inline constexpr std::chrono::milliseconds STDIN_FLUSH_DELAY{50};

// Keys in the kitty keyboard protocol are decoded first unless the option
// `support_kitty_keyboard_protocol` turned the protocol off.
void stdin_loop(std::unique_ptr<ClientOsApi> os_input, QueuePtr<InputInstruction> to_input_handler,
                bool disable_kitty_keyboard_protocol = false);

}  // namespace korrin::client
