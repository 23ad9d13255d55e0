#pragma once

namespace marrowick_terminal::sigchld {

// Registers a socket that receives one byte for every SIGCHLD the process
// gets. The facility owns the socket from then on. Gives the registration id
// or -1 when every slot is taken.
int register_socket(int fd);
// Stops writing into the socket and closes it once no handler that may
// still hold it is running.
void unregister(int id);

// Marks a signal handler as running for as long as it lives; the handler
// holds one while it writes.
struct HandlerGuard {
  HandlerGuard();
  ~HandlerGuard();
  HandlerGuard(const HandlerGuard&) = delete;
  HandlerGuard& operator=(const HandlerGuard&) = delete;
};

}  // namespace marrowick_terminal::sigchld
