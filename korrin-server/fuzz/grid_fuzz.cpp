// libFuzzer entry over the parser and the grid (built with clang only).
#include "../tests/grid_exercise.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korrin::panes::testing::exercise(data, size);
  return 0;
}
