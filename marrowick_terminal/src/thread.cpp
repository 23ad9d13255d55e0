#include "marrowick_terminal/thread.hpp"

#include <pthread.h>

namespace marrowick_terminal::thread {

std::thread spawn_named(const std::string& name, std::function<void()> body) {
  return std::thread([name, body = std::move(body)] {
    // The kernel keeps at most 15 characters of a thread name.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    body();
  });
}

}  // namespace marrowick_terminal::thread
