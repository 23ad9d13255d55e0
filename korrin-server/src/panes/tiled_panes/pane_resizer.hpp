// Fits the tiled panes along one axis into whole cells: each pane's size
// rule becomes an equation for a linear constraint solver, the solution is
// rounded and corrected so every row of panes fills the length, and the
// positions and sizes are written back.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "cassowary/solver.hpp"
#include "input/layout.hpp"
#include "panes/tiled_panes/pane_map.hpp"

namespace korrin::panes {

struct Span {
  SplitDirection direction = SplitDirection::Horizontal;
  PaneId pane_id;
  std::size_t position = 0;
  Dimension size;
  hy::cassowary::Variable size_variable;
};

class PaneResizer {
 public:
  explicit PaneResizer(SharedPaneMap panes);

  Status layout(SplitDirection direction, std::size_t space);
  std::optional<Span> get_span(SplitDirection direction, const Pane& pane) const;
  std::vector<Span> spans_in_boundary(SplitDirection direction, std::size_t start, std::size_t end) const;
  Result<std::vector<Span>> discretize_spans(std::vector<std::vector<Span>> grid, std::size_t space) const;

 private:
  SharedPaneMap panes_;
  std::map<PaneId, hy::cassowary::Variable> size_variables_;
  hy::cassowary::Solver solver_;
};

}  // namespace korrin::panes
