// Feeds one deterministic, realistic terminal stream (text, colours, wide
// characters, scrolling, cursor movement) through the pane grid and through
// libvterm and prints bytes per second for each and their ratio.
//
//   grid_throughput [megabytes] [rounds] [grid]
//
// A third argument "grid" skips libvterm, for profiling the grid alone.
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "panes/grid.hpp"

namespace {

constexpr size_t ROWS = 50;
constexpr size_t COLS = 200;

std::string generate(size_t bytes) {
  std::mt19937 rng(12345);
  std::string out;
  out.reserve(bytes + 1024);
  const char* words[] = {"the", "grid", "compile", "error:", "warning", "src/main.cpp:42:7", "agent",
                         "function", "return", "value", "{", "}", "=>", "0x7ffd", "OK", "test", "passed"};
  const char* wide[] = {"中文", "日本語", "한국어", "漢字", "😀"};
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  while (out.size() < bytes) {
    const size_t kind = pick(100);
    if (kind < 55) {
      // A plain line of words, as from a compiler or a log.
      size_t len = 0, target = 20 + pick(160);
      while (len < target) {
        std::string w = words[pick(std::size(words))];
        out += w;
        out += ' ';
        len += w.size() + 1;
      }
      out += "\r\n";
    } else if (kind < 80) {
      // Coloured output.
      for (int i = 0; i < 6; ++i) {
        switch (pick(4)) {
          case 0: out += "\x1b[" + std::to_string(31 + pick(7)) + "m"; break;
          case 1: out += "\x1b[38;5;" + std::to_string(pick(256)) + "m"; break;
          case 2:
            out += "\x1b[38;2;" + std::to_string(pick(256)) + ";" + std::to_string(pick(256)) + ";" +
                   std::to_string(pick(256)) + "m";
            break;
          default: out += "\x1b[1;4m"; break;
        }
        out += words[pick(std::size(words))];
        out += "\x1b[0m ";
      }
      out += "\r\n";
    } else if (kind < 90) {
      // Text with wide characters.
      for (int i = 0; i < 8; ++i) {
        out += wide[pick(std::size(wide))];
        out += ' ';
        out += words[pick(std::size(words))];
      }
      out += "\r\n";
    } else if (kind < 96) {
      // A status line redrawn in place, as by a progress display.
      out += "\x1b[" + std::to_string(1 + pick(ROWS)) + ";1H\x1b[2K\x1b[7m progress " + std::to_string(pick(100)) +
             "% \x1b[27m";
      out += "\x1b[" + std::to_string(ROWS) + ";1H";
    } else {
      // A long wrapped line.
      out += std::string(COLS + pick(COLS * 2), static_cast<char>('a' + pick(26)));
      out += "\r\n";
    }
  }
  return out;
}

template <class F>
double best_seconds(int rounds, F&& run) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 32;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const bool grid_only = argc > 3 && std::string_view(argv[3]) == "grid";
  const std::string stream = generate(megabytes << 20);
  constexpr size_t CHUNK = 4096;  // what a pane reads from its pseudo-terminal at once

  size_t grid_checksum = 0;
  const double grid_s = best_seconds(rounds, [&] {
    using namespace korrin::panes;
    Grid grid(ROWS, COLS, std::make_shared<LinkHandler>(), std::make_shared<std::optional<SizeInPixels>>(),
              std::make_shared<SixelImageStore>(), korrin::Style{}, GridSettings{});
    VtParser parser;
    for (size_t i = 0; i < stream.size(); i += CHUNK) {
      parser.advance(std::string_view(stream).substr(i, CHUNK), grid);
    }
    grid_checksum = grid.cursor.x + grid.cursor.y + grid.lines_above.size();
  });

  size_t vterm_checksum = 0;
  const double vterm_s = grid_only ? 0.0 : best_seconds(rounds, [&] {
    VTerm* vt = vterm_new(ROWS, COLS);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    for (size_t i = 0; i < stream.size(); i += CHUNK) {
      vterm_input_write(vt, stream.data() + i, std::min(CHUNK, stream.size() - i));
    }
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
    vterm_checksum = static_cast<size_t>(pos.row + pos.col);
    vterm_free(vt);
  });

  const double mb = static_cast<double>(stream.size()) / (1 << 20);
  std::printf("stream: %.1f MiB, %zux%zu screen, best of %d rounds\n", mb, ROWS, COLS, rounds);
  std::printf("grid:    %8.1f MiB/s\n", mb / grid_s);
  std::printf("libvterm:%8.1f MiB/s\n", mb / vterm_s);
  std::printf("ratio:   %8.2fx\n", vterm_s / grid_s);
  std::printf("(checksums %zu %zu)\n", grid_checksum, vterm_checksum);
  return 0;
}
