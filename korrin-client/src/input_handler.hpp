// The thread that sends the user's input to the session: keys as keys,
// mouse reports and pastes as actions.
#pragma once

#include <memory>

#include "input/config.hpp"
#include "input/mouse.hpp"
#include "instructions.hpp"
#include "os_input_output.hpp"
#include "queue.hpp"

namespace korrin::client {

struct MouseState {
    Position position;
    MouseEventType kind = MouseEventType::Motion;
    bool left = false, right = false, middle = false;
};

// A parsed mouse report as the session's mouse event; updates the state.
MouseEvent from_term_input(const term_input::MouseEvent& event, MouseState& state);

struct InputHandlerContext {
    std::unique_ptr<ClientOsApi> os_input;
    Config config;
    Options options;
    std::shared_ptr<InputBlock> input_block;
    QueuePtr<ClientInstruction> to_main;
    QueuePtr<InputInstruction> from_stdin;
};

void input_handler_main(InputHandlerContext ctx);

}  // namespace korrin::client
