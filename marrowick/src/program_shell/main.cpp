#include "program_shell/main.hpp"

namespace marrowick {

int program_main(int, char**) { return 0; }

}  // namespace marrowick
