#include "marrowick_terminal/result.hpp"

#include <cstring>

namespace marrowick_terminal {

IoError os_error(int code) { return IoError{code, std::strerror(code), {}}; }
IoError os_error(int code, std::string message) { return IoError{code, std::move(message), {}}; }

}  // namespace marrowick_terminal
