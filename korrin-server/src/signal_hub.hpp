// SIGINT and SIGTERM seen by everyone who asks: the server's signal watch
// waits for them, every child monitor polls a counter, and none of them
// takes a signal away from another.
#pragma once

#include <cstdint>

namespace korrin {

// Installs the handlers once per process; later calls do nothing.
void install_termination_signal_hub();
// How many SIGINT or SIGTERM signals the process has received so far.
std::uint64_t termination_signal_count();
// Blocks until the next signal after `seen` arrives; returns the signal
// number. Only the server's signal watch waits here.
int wait_for_termination_signal(std::uint64_t seen);

}  // namespace korrin
