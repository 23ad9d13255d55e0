// The fuzz target's corpus, replayed on every test run: inputs that once
// found a fault stay covered without a fuzzing build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../fuzz/drive.hpp"

namespace marrowick_terminal {
namespace {

TEST(FuzzCorpus, EveryInputRunsThrough) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(HY_TERMINAL_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    SCOPED_TRACE(entry.path().filename().string());
    fuzz::drive_terminal(bytes);
    ++count;
  }
  EXPECT_GT(count, 0u) << "the corpus folder is empty or missing";
}

}  // namespace
}  // namespace marrowick_terminal
