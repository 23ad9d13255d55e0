#pragma once

#include <string>

#include "marrowick_terminal/grid.hpp"

namespace marrowick_terminal {

struct TermSize {
  std::size_t columns = 0;
  std::size_t screen_lines = 0;
  float cell_width = 8.0f;
  float cell_height = 16.0f;
};

// Compact JSON of a grid, with object keys in their fixed order.
std::string grid_to_json(const Grid& grid);
std::string cell_to_json(const Cell& cell);
std::string term_size_to_json(const TermSize& size);
// Copies a grid and prepares it for the reference dump: every history row up
// to the limit exists and the ring starts at index 0.
Grid prepare_dump(const Grid& grid);
std::string config_to_json(const Grid& prepared);

}  // namespace marrowick_terminal
