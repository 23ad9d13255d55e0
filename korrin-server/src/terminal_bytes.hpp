// One terminal's output task: reads the terminal, hands each chunk to the
// screen, holds back while the screen is far behind, and returns the
// terminal to the pty thread when reading or delivering fails.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "os_input_output.hpp"
#include "thread_bus.hpp"

namespace korrin {

inline constexpr std::size_t TERMINAL_READ_SIZE = 65536;
inline constexpr std::size_t PENDING_PTY_BYTES_HIGH_WATER = 8 * 1024 * 1024;

// Bytes a terminal's task has handed to the screen that the screen has not
// processed yet. The screen subtracts what it has fed to the pane.
void pending_pty_bytes_consumed(std::uint32_t terminal_id, std::size_t bytes);
// The current count (0 for an unknown terminal); for tests and diagnostics.
std::size_t pending_pty_bytes(std::uint32_t terminal_id);

// A running output task; stopping it makes its next read return the end.
struct TerminalBytesHandle {
    std::function<void()> stop;
};

// Starts the task on a thread of its own named "terminal-bytes-{id}".
Result<TerminalBytesHandle> spawn_terminal_bytes_task(ThreadSenders senders, std::uint32_t terminal_id,
                                                      std::unique_ptr<AsyncReader> reader,
                                                      std::shared_ptr<std::atomic<bool>> output_seen);

}  // namespace korrin
