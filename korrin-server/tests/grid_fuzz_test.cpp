#include <gtest/gtest.h>

#include <random>

#include "grid_exercise.hpp"

namespace korrin::panes {
namespace {

// Random streams built from pieces a terminal sees: text, wide characters,
// broken UTF-8, controls and escape sequences with random parameters.
std::string random_stream(std::mt19937& rng, size_t pieces) {
  static const char* const FRAGMENTS[] = {
      "\x1b[", "\x1b]", "\x1bP", "\x1b\\", "\x07", "\r", "\n", "\b", "\t", ";", ":", "?", ">", " ",
      "\xe4\xb8\xad", "\xf0\x9f\x98\x80", "\xc3", "\xff", "https://a.b ", "\x1b[?1049h", "\x1b[?1049l",
      "\x1b[?47h", "\x1b[?6h", "\x1b[?7l", "\x1bM", "\x1b" "7", "\x1b" "8", "\x1b" "c", "\x1b#8", "\x1b(0",
      "\x1bPq#1;2;9;9;9#1!20~-~~\x1b\\", "\x1bPztext;1/1//;hi\x1b\\", "\x1b]8;id=a;http://x\x07",
      "\x1b]8;;\x07", "\x1b[4h", "\x1b[?80h", "\x1b[?2026h"};
  static const char FINALS[] = "@ABCDEFGHIJKLMPSTXZbcdfghlmnpqrstux`ae";
  std::string s;
  for (size_t k = 0; k < pieces; ++k) {
    switch (rng() % 6) {
      case 0: s += FRAGMENTS[rng() % std::size(FRAGMENTS)]; break;
      case 1: s += std::to_string(rng() % 300); break;
      case 2: s += FINALS[rng() % (sizeof FINALS - 1)]; break;
      case 3: s.append(1 + rng() % 30, static_cast<char>('a' + rng() % 26)); break;
      case 4: s += "\x1b[" + std::to_string(rng() % 40) + ";" + std::to_string(rng() % 120) + FINALS[rng() % (sizeof FINALS - 1)]; break;
      default: {
        const char action[] = {'\xfe', static_cast<char>(rng() % 256), static_cast<char>(rng() % 256)};
        s.append(action, 3);
      }
    }
  }
  return s;
}

TEST(GridFuzz, RandomStreamsKeepTheGridSound) {
  std::mt19937 rng(2026);
  for (int round = 0; round < 400; ++round) {
    std::string input;
    input += static_cast<char>(rng() % 256);
    input += static_cast<char>(rng() % 256);
    input += static_cast<char>(rng() % 256);
    input += random_stream(rng, 200);
    EXPECT_NO_THROW(testing::exercise(reinterpret_cast<const uint8_t*>(input.data()), input.size())) << round;
  }
}

TEST(GridFuzz, RandomBytes) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::string input(2000, '\0');
    for (auto& c : input) c = static_cast<char>(rng() % 256);
    EXPECT_NO_THROW(testing::exercise(reinterpret_cast<const uint8_t*>(input.data()), input.size())) << round;
  }
}

}  // namespace
}  // namespace korrin::panes
