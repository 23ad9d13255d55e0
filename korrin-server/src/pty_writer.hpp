// The thread "pty_writer": all input and size changes of terminals, written
// in order per terminal without ever blocking on a slow program.
#pragma once

#include "pty_write_instruction.hpp"
#include "thread_bus.hpp"

namespace korrin {

inline constexpr std::size_t MAX_PENDING_WRITE_BYTES = 10 * 1024 * 1024;

// Runs until Exit or until the channel closes; an error is the thread's end.
Status pty_writer_main(Bus<PtyWriteInstruction> bus);

}  // namespace korrin
