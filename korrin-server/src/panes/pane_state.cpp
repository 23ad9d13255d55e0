#include "panes/pane_state.hpp"

namespace korrin::panes {

PaneState::PaneState(PaneGeom geom, std::optional<Run> invoked_with)
    : geom_(std::move(geom)), active_at_(PaneClock::now()), invoked_with_(std::move(invoked_with)) {}

void PaneState::change_percent(Dimension& d, double delta) {
  if (!d.constraint.is_percent()) return;
  d.constraint = Constraint::Percent(d.constraint.percent + delta);
  set_should_render(true);
}

void PaneState::reduce_height(double percent) { change_percent(geom_.rows, -percent); }
void PaneState::increase_height(double percent) { change_percent(geom_.rows, percent); }
void PaneState::reduce_width(double percent) { change_percent(geom_.cols, -percent); }
void PaneState::increase_width(double percent) { change_percent(geom_.cols, percent); }

void PaneState::push_down(std::size_t count) {
  geom_.y += count;
  reflow();
}
void PaneState::push_right(std::size_t count) {
  geom_.x += count;
  reflow();
}
void PaneState::pull_left(std::size_t count) {
  geom_.x = geom_.x > count ? geom_.x - count : 0;
  reflow();
}
void PaneState::pull_up(std::size_t count) {
  geom_.y = geom_.y > count ? geom_.y - count : 0;
  reflow();
}

}  // namespace korrin::panes
