// Fresh names for pipes made by key bindings and the command line.
#pragma once

#include <string>

namespace korrin {

// A random version-4 UUID in its 36-character lower-case hyphenated form.
std::string new_pipe_uuid();

}  // namespace korrin
