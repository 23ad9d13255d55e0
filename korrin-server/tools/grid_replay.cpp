// Feeds a byte stream to a grid of a given size and prints the screen as
// plain text, then the cursor position. For tests and for comparing the
// grid with other terminals.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include "panes/grid.hpp"

int main(int argc, char** argv) {
  using namespace korrin::panes;
  CLI::App app{"grid-replay: feed bytes to a terminal grid and print its screen"};
  size_t rows = 24, cols = 80;
  std::string file;
  app.add_option("--rows", rows, "screen rows")->required()->check(CLI::Range(size_t{1}, size_t{10000}));
  app.add_option("--cols", cols, "screen columns")->required()->check(CLI::Range(size_t{1}, size_t{10000}));
  app.add_option("file", file, "input file (standard input when absent)");
  CLI11_PARSE(app, argc, argv);

  std::string bytes;
  if (file.empty() || file == "-") {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), {});
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "grid-replay: cannot open " << file << "\n";
      return 1;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }

  Grid grid(rows, cols, std::make_shared<LinkHandler>(), std::make_shared<std::optional<SizeInPixels>>(),
            std::make_shared<SixelImageStore>(), korrin::Style{}, GridSettings{});
  VtParser parser;
  parser.advance(bytes, grid);

  std::string out;
  for (size_t y = 0; y < rows; ++y) {
    std::string line;
    if (const Row* row = grid.viewport_row(y)) line = row->text();
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
  out += "cursor: " + std::to_string(grid.cursor.y + 1) + "," + std::to_string(grid.cursor.x + 1) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
