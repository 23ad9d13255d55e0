#pragma once

#include <functional>
#include <string>
#include <thread>

namespace marrowick_terminal::thread {

// Starts a thread carrying the given name. Dropping (detaching) the handle
// leaves it running on its own.
std::thread spawn_named(const std::string& name, std::function<void()> body);

}  // namespace marrowick_terminal::thread
