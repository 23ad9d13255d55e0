// Deterministic fuzzing: mutated escape sequences, sixel and kitty payloads
// fed through the parser into a terminal must never crash or break its
// invariants.
#include <gtest/gtest.h>

#include <random>

#include "harness.hpp"
#include "marrowick_terminal/sixel.hpp"

namespace marrowick_terminal {
namespace {

using testing::Harness;

const std::vector<std::string> SEEDS = {
    "hello\r\nworld\x1b[31;1mred\x1b[0m\x1b[2J\x1b[H",
    "\x1b[?1049h\x1b[10;5r\x1b[5L\x1b[3M\x1b[2@\x1b[4P\x1b[?1049l",
    "\xe4\xb8\xad\xe6\x96\x87\xcc\x81\x1b[1;80H\xe4\xb8\xad\t\tx\x1b[3g",
    "\x1b]0;title\x07\x1b]8;id=1;http://x\x1b\\link\x1b]8;;\x1b\\\x1b]52;c;aGk=\x07",
    "\x1bPq\"1;1;20;20#1;2;100;0;0#1!20~-!20~$#2;1;120;50;100~\x1b\\",
    "\x1b_Ga=T,f=32,s=2,v=2,i=4;AAAA/wAAAP8AAAD/AAAA/w==\x1b\\\x1b_Ga=d,d=I,i=4\x1b\\",
    "\x1b_Ga=T,i=2,s=1,v=1,m=1;AAAA\x1b\\\x1b_Gm=0;/w==\x1b\\\x1b_Ga=f,i=2,s=1,v=1;AAAA/w==\x1b\\",
    "\x1b[?2026h\x1b[5Sabc\x1b[?2026l\x1b[>5u\x1b[=3;2u\x1b[?u\x1b[<2u\x1b[?1;4S",
    "\x1b#8\x1b[?6h\x1b[3;4r\x1b[6n\x1bM\x1b" "D\x1b" "E\x1b" "7\x1b" "8\x1b(0lqk\x1b(B\x1b[?7l" "abcdefghijklmnop",
};

std::string mutate(std::string s, std::mt19937& rng) {
  std::uniform_int_distribution<int> op(0, 4), byte(0, 255);
  const int steps = 1 + static_cast<int>(rng() % 8);
  for (int k = 0; k < steps && !s.empty(); ++k) {
    const std::size_t at = rng() % s.size();
    switch (op(rng)) {
      case 0: s[at] = static_cast<char>(byte(rng)); break;
      case 1: s.insert(at, 1, static_cast<char>(byte(rng))); break;
      case 2: s.erase(at, 1); break;
      case 3: s.insert(at, SEEDS[rng() % SEEDS.size()].substr(0, 1 + rng() % 16)); break;
      default: s.insert(at, std::to_string(rng() % 100000)); break;
    }
  }
  return s;
}

TEST(Fuzz, MutatedStreamsKeepTheTerminalSound) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 120; ++round) {
    Harness h(1 + rng() % 12, 1 + rng() % 30, rng() % 20);
    for (int piece = 0; piece < 6; ++piece) {
      std::string input = mutate(SEEDS[rng() % SEEDS.size()], rng);
      // Feed in random slices so sequences and characters split across reads.
      std::size_t pos = 0;
      while (pos < input.size()) {
        const std::size_t n = 1 + rng() % 20;
        h.feed(input.substr(pos, n));
        pos += n;
      }
      if (rng() % 5 == 0) {
        const std::size_t nl = 1 + rng() % 12, nc = 1 + rng() % 30;
        h.term->resize(SizeInfo{nl, nc, 8.0f, 16.0f});
      }
    }
    const Point c = h.cursor();
    ASSERT_GE(c.line, 0);
    ASSERT_LT(static_cast<std::size_t>(c.line), h.term->screen_lines());
    ASSERT_LT(c.column, h.term->columns());
    ASSERT_EQ(h.term->grid().total_lines(), h.term->screen_lines() + h.term->history_size());
    (void)h.rows();
    (void)h.term->graphics().take_queues();
  }
}

TEST(Fuzz, SixelDecoderNeverFailsHard) {
  std::mt19937 rng(99);
  for (int round = 0; round < 300; ++round) {
    vte_graphics::Params params;
    params.push(static_cast<std::uint16_t>(rng() % 3));
    params.push(static_cast<std::uint16_t>(rng() % 2));
    graphics::sixel::Parser parser(params, std::nullopt);
    const std::string body = mutate(SEEDS[4].substr(3), rng);
    bool failed = false;
    for (unsigned char b : body) {
      if (parser.put(b)) {
        failed = true;
        break;
      }
    }
    if (failed) continue;
    auto result = std::move(parser).finish();
    if (auto* ok = std::get_if<0>(&result)) {
      ASSERT_EQ(ok->first.pixels.size(), ok->first.width * ok->first.height * 4);
    }
  }
}

}  // namespace
}  // namespace marrowick_terminal
