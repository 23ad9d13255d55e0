// libFuzzer entry for the terminal: see drive.hpp. Seed it with corpus/:
//   term_fuzzer -max_len=65536 new-corpus marrowick_terminal/fuzz/corpus
#include "drive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  marrowick_terminal::fuzz::drive_terminal({data, size});
  return 0;
}
