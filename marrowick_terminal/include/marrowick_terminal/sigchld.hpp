#pragma once

namespace marrowick_terminal::sigchld {

// Registers a socket that receives one byte for every SIGCHLD the process
// gets. The facility owns the socket from then on. Gives the registration id
// or -1 when every slot is taken.
int register_socket(int fd);
// Stops writing into the socket and closes it.
void unregister(int id);

}  // namespace marrowick_terminal::sigchld
