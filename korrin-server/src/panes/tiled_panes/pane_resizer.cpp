#include "panes/tiled_panes/pane_resizer.hpp"

#include <algorithm>
#include <cmath>

#include "errors.hpp"
#include "panes/tiled_panes/stacked_panes.hpp"

namespace korrin::panes {

namespace {

using hy::cassowary::Constraint;
using hy::cassowary::Expression;
namespace strength = hy::cassowary::strength;

SplitDirection cross(SplitDirection d) {
  return d == SplitDirection::Horizontal ? SplitDirection::Vertical : SplitDirection::Horizontal;
}

// To the nearest, halves away from zero, first to two decimals then whole.
long long round_cells(double v) {
  double two_places = std::round(v * 100.0) / 100.0;
  return static_cast<long long>(std::round(two_places));
}

}  // namespace

PaneResizer::PaneResizer(SharedPaneMap panes) : panes_(std::move(panes)) {
  for (const auto& [id, pane] : *panes_) size_variables_.emplace(id, hy::cassowary::Variable{});
}

std::optional<Span> PaneResizer::get_span(SplitDirection direction, const Pane& pane) const {
  PaneGeom g = pane.current_geom();
  if (g.stacked) {
    if (g.rows.constraint.is_fixed()) return std::nullopt;
    auto rect = StackedPanes(panes_).position_and_size_of_stack(pane.pid());
    if (!rect) return std::nullopt;
    g = *rect;
  }
  auto var = size_variables_.find(pane.pid());
  if (var == size_variables_.end()) return std::nullopt;
  Span s;
  s.direction = direction;
  s.pane_id = pane.pid();
  s.position = direction == SplitDirection::Horizontal ? g.x : g.y;
  s.size = direction == SplitDirection::Horizontal ? g.cols : g.rows;
  s.size_variable = var->second;
  return s;
}

std::vector<Span> PaneResizer::spans_in_boundary(SplitDirection direction, std::size_t start, std::size_t end) const {
  std::vector<Span> row;
  for (const auto& [id, pane] : *panes_) {
    auto c = get_span(cross(direction), *pane);
    if (!c) continue;
    std::size_t p = c->position, s = c->size.inner;
    bool starts_inside = start <= p && p < end;
    bool covers = p <= start && start < p + s && end <= p + s;
    if (!starts_inside && !covers) continue;
    if (auto span = get_span(direction, *pane)) row.push_back(*span);
  }
  std::stable_sort(row.begin(), row.end(), [](const Span& a, const Span& b) { return a.position < b.position; });
  return row;
}

Result<std::vector<Span>> PaneResizer::discretize_spans(std::vector<std::vector<Span>> grid, std::size_t space) const {
  std::map<std::size_t, long long> cells;  // by variable id
  for (const auto& row : grid) {
    for (const auto& s : row) cells[s.size_variable.id()] = round_cells(solver_.value(s.size_variable));
  }
  std::vector<PaneId> placed;
  auto is_placed = [&](PaneId id) { return std::find(placed.begin(), placed.end(), id) != placed.end(); };
  for (const auto& row : grid) {
    long long error = static_cast<long long>(space);
    for (const auto& s : row) error -= cells[s.size_variable.id()];
    std::vector<const Span*> flexible;
    for (const auto& s : row) {
      if (s.size.constraint.is_percent() && !is_placed(s.pane_id)) flexible.push_back(&s);
    }
    std::stable_sort(flexible.begin(), flexible.end(), [&](const Span* a, const Span* b) {
      return cells[a->size_variable.id()] < cells[b->size_variable.id()];
    });
    if (error < 0) std::reverse(flexible.begin(), flexible.end());
    for (const Span* s : flexible) {
      long long sign = (error > 0) - (error < 0);
      cells[s->size_variable.id()] += sign;
      error -= sign;
    }
    for (const auto& s : row) placed.push_back(s.pane_id);
  }
  std::vector<Span> flat;
  for (auto& row : grid) {
    std::size_t offset = 0;
    for (auto& s : row) {
      long long size = cells[s.size_variable.id()];
      if (size < 1) return Err(Error::msg("Ran out of room for spans"));
      s.position = offset;
      s.size.inner = static_cast<std::size_t>(size);
      offset += s.size.inner;
      flat.push_back(s);
    }
  }
  return flat;
}

Status PaneResizer::layout(SplitDirection direction, std::size_t space) {
  solver_.reset();
  // Boundaries from 0 and every distinct end edge across the other axis.
  std::vector<std::size_t> edges;
  for (const auto& [id, pane] : *panes_) {
    if (auto s = get_span(cross(direction), *pane)) edges.push_back(s->position + s->size.inner);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<std::vector<Span>> grid;
  std::size_t start = 0;
  for (std::size_t edge : edges) {
    grid.push_back(spans_in_boundary(direction, start, edge));
    start = edge;
  }

  for (const auto& row : grid) {
    std::size_t flexible_space = space;
    for (const auto& s : row) {
      if (s.size.constraint.is_fixed()) {
        flexible_space = flexible_space > s.size.constraint.fixed ? flexible_space - s.size.constraint.fixed : 0;
      }
    }
    std::vector<Constraint> constraints;
    Expression sum;
    for (const auto& s : row) sum.terms.push_back({s.size_variable, 1.0});
    sum.constant = -static_cast<double>(space);
    constraints.push_back(Constraint{sum, strength::REQUIRED});
    for (const auto& s : row) {
      if (s.size.constraint.is_fixed()) {
        constraints.push_back(Constraint{Expression{{{s.size_variable, 1.0}}, -static_cast<double>(s.size.constraint.fixed)},
                                         strength::REQUIRED});
      } else if (flexible_space > 0) {
        constraints.push_back(Constraint{Expression{{{s.size_variable, 1.0 / static_cast<double>(flexible_space)}},
                                                    -s.size.constraint.percent / 100.0},
                                         strength::STRONG});
      }
    }
    for (const auto& c : constraints) {
      auto added = solver_.add_constraint(c);
      if (!added.ok) return Err(Error::msg(added.error));
    }
  }

  auto spans = discretize_spans(std::move(grid), space);
  if (!spans) return Err(spans.error());

  StackedPanes stacks(panes_);
  for (const auto& s : *spans) {
    auto it = panes_->find(s.pane_id);
    if (it == panes_->end()) continue;
    if (direction == SplitDirection::Vertical && it->second->current_geom().stacked) {
      auto min = stacks.min_stack_height(s.pane_id);
      if (min && s.size.inner < *min) return {};  // unfit for the stack: leave everything as it is
    }
  }

  bool changed = false;
  for (const auto& s : *spans) {
    auto it = panes_->find(s.pane_id);
    if (it == panes_->end()) continue;
    Pane& pane = *it->second;
    auto place = [&](PaneGeom g) {
      if (direction == SplitDirection::Horizontal) {
        g.x = s.position;
        g.cols = s.size;
      } else {
        g.y = s.position;
        g.rows = s.size;
      }
      return g;
    };
    if (pane.current_geom().stacked) {
      auto rect = stacks.position_and_size_of_stack(s.pane_id);
      if (!rect) continue;
      PaneGeom next = place(*rect);
      auto resized = stacks.resize_panes_in_stack(s.pane_id, next);
      if (!resized) return Err(resized.error());
      changed = changed || next.rows.inner != rect->rows.inner || next.cols.inner != rect->cols.inner;
    } else {
      PaneGeom next = place(pane.current_geom());
      const PaneGeom& own = pane.position_and_size();
      changed = changed || next.rows.inner != own.rows.inner || next.cols.inner != own.cols.inner;
      if (pane.geom_override()) {
        pane.set_geom_override(next);
      } else {
        pane.set_geom(next);
      }
    }
  }
  if (!changed) {
    return Err(Error::typed(KorrinError(KorrinError::PaneSizeUnchanged{})).context("Failed to apply spans"));
  }
  return {};
}

}  // namespace korrin::panes
