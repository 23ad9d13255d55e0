// What every pane kind keeps the same way: its geometry, content offset,
// focusability, activity time and the flags the pane sets read.
#pragma once

#include <optional>

#include "input/layout.hpp"
#include "tab/pane.hpp"

namespace korrin::panes {

class PaneState : public Pane {
 public:
  PaneState(PaneGeom geom, std::optional<Run> invoked_with);

  const PaneGeom& position_and_size() const override { return geom_; }
  const std::optional<PaneGeom>& geom_override() const override { return geom_override_; }
  bool selectable() const override { return selectable_; }
  void set_selectable(bool value) override { selectable_ = value; }
  PaneTime active_at() const override { return active_at_; }
  void set_active_at(PaneTime time) override { active_at_ = time; }
  ContentOffset get_content_offset() const override { return content_offset_; }
  bool borderless() const override { return borderless_; }
  void set_exclude_from_sync(bool exclude) override { exclude_from_sync_ = exclude; }
  bool exclude_from_sync() const override { return exclude_from_sync_; }
  const std::optional<Run>& invoked_with() const override { return invoked_with_; }

  void reduce_height(double percent) override;
  void increase_height(double percent) override;
  void reduce_width(double percent) override;
  void increase_width(double percent) override;
  void push_down(std::size_t count) override;
  void push_right(std::size_t count) override;
  void pull_left(std::size_t count) override;
  void pull_up(std::size_t count) override;
  void toggle_pinned() override { geom_.is_pinned = !geom_.is_pinned; }
  void set_pinned(bool pinned) override { geom_.is_pinned = pinned; }
  void reset_logical_position() override { geom_.logical_position.reset(); }

 protected:
  // Fits the content to the current geometry after it changed.
  virtual void reflow() = 0;
  void change_percent(Dimension& d, double delta);

  PaneGeom geom_;
  std::optional<PaneGeom> geom_override_;
  ContentOffset content_offset_;
  bool selectable_ = true;
  bool borderless_ = false;
  bool exclude_from_sync_ = false;
  PaneTime active_at_;
  std::optional<Run> invoked_with_;
};

}  // namespace korrin::panes
