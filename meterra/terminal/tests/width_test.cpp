#include <gtest/gtest.h>

#include "meterra/width.hpp"

namespace meterra::terminal {
namespace {

TEST(CharDisplayWidth, ClassesOfCharacters) {
  struct Case {
    char32_t c;
    int width;
  };
  const Case cases[] = {{U'a', 1},      {U'~', 1},      {U'\t', 0},     {0x7F, 0},  {0x9F, 0},
                        {U'\u00e9', 1}, {U'\u0301', 0}, {U'\u4e2d', 2}, {U'\uff21', 2}, {U'\U0001F600', 2},
                        {U'\u2026', 1}, {U'\u200b', 0}};
  for (const auto& c : cases) EXPECT_EQ(char_display_width(c.c), c.width) << std::hex << unsigned(c.c);
}

}  // namespace
}  // namespace meterra::terminal
