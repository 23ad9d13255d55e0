#pragma once

namespace marrowick {

// The hy-glass program: command line, configuration, windows, IPC.
int program_main(int argc, char** argv);

}  // namespace marrowick
