// The floating panes of one tab: free rectangles over the tiled panes in a
// z-order with pinned panes on top, focused per client, placed, moved,
// resized and drawn. Lives on the screen thread with its tab.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "output/output.hpp"
#include "panes/active_panes.hpp"
#include "panes/floating_panes/floating_pane_grid.hpp"
#include "panes/tiled_panes/tiled_panes.hpp"

namespace korrin::panes {

struct FloatingPanesLayoutSnapshot {
  std::vector<PaneId> z_indices;
  ActivePanes active_panes;
  DesiredPositions desired_pane_positions;
  std::set<PaneId> dormant;
  bool show_panes = false;
  bool resize_effects_enabled = true;
};

// Whether a pane is a user panel rather than chrome; the tab knows.
using PanelsLayerTest = std::function<bool(const Pane&)>;
bool default_is_panels_layer_pane(const Pane& pane);

class FloatingPanes {
 public:
  FloatingPanes(TabCells cells, ModeInfo default_mode_info, Style style, bool session_is_mirrored,
                std::shared_ptr<PaneMessages> messages);

  // ---- set, z-order, pinning and focus
  void add_pane(PaneId id, std::unique_ptr<Pane> pane);
  std::unique_ptr<Pane> remove_pane(PaneId id);
  OwnedPanes drain();
  Result<std::unique_ptr<Pane>> replace_pane(PaneId id, std::unique_ptr<Pane> with_pane);
  Result<std::unique_ptr<Pane>> replace_active_pane(std::unique_ptr<Pane> with_pane, ClientId client);
  void make_sure_pinned_panes_are_on_top();
  void focus_pane(PaneId id, ClientId client);
  void focus_pane_for_all_clients(PaneId id);
  void activate_only(PaneId id);
  void move_clients_out_of_pane(PaneId id);
  Pane* get_active_pane_mut(ClientId client) const;
  std::optional<PaneId> get_pane_id_at(const Position& position, bool search_selectable) const;
  std::optional<PaneId> get_pinned_pane_id_at(const Position& position, bool search_selectable) const;
  std::optional<PaneId> get_plugin_pane_id(const RunPluginOrAlias& run) const;
  bool has_selectable_panes() const;
  bool has_pinned_panes() const;
  bool activation_exhausted() const;
  std::optional<PaneId> last_selectable_floating_pane_id() const;
  FloatingPanesLayoutSnapshot layout_snapshot() const;
  void restore_layout_snapshot(FloatingPanesLayoutSnapshot snapshot, OwnedPanes panes);
  Status set_pane_frames();
  void set_force_render();
  void update_pane_themes(const Styling& theme);
  void update_pane_rounded_corners(bool on);
  void update_pane_arrow_fonts(bool on);

  // ---- placement and the terminal size
  std::optional<PaneGeom> find_room_for_new_pane();
  Result<PaneGeom> position_floating_pane_layout(const FloatingPaneLayout& layout);
  Status change_pane_coordinates(PaneId id, const FloatingPaneCoordinates& coordinates);
  void resize(Size new_size);

  // ---- rendering
  std::optional<output::FloatingPanesStack> stack() const;
  Status render(output::Output& output, std::optional<ClientId> extra_client,
                const std::map<ClientId, bool>& hover_marks = {},
                const std::map<ClientId, PaneId>& mouse_hover_pane_id = {});

  // ---- moving, resizing and directional focus
  void move_pane_left(PaneId id);
  void move_pane_right(PaneId id);
  void move_pane_up(PaneId id);
  void move_pane_down(PaneId id);
  bool move_pane_with_mouse(const Position& position);
  bool move_pane_to_position(const Position& position);
  Status resize_pane_with_id(const ResizeStrategy& strategy, PaneId id);
  void move_pane(bool backwards, PaneId id);
  bool move_focus(ClientId client, const std::set<ClientId>& connected, Direction direction);
  void focus_pane_on_edge(Direction direction, ClientId client);

  // ---- state the tab reads and sets
  const OwnedPanes& panes() const { return panes_; }
  Pane* get_pane(PaneId id) const;
  const std::vector<PaneId>& z_indices() const { return z_indices_; }
  const DesiredPositions& desired_pane_positions() const { return desired_; }
  bool held_on_top(const Pane& pane) const;
  void stop_drag() { drag_.reset(); }
  bool is_dragging() const { return drag_.has_value(); }
  // Where the drag under way started, if one is.
  std::optional<Position> drag_start() const {
    return drag_ ? std::optional<Position>(drag_->start) : std::nullopt;
  }

  ActivePanes active_panes;
  std::set<PaneId> dormant;
  bool show_panes = false;
  bool resize_effects_enabled = true;
  bool panels_visited = false;
  bool session_is_mirrored = false;
  std::optional<std::string> window_title;
  PanelsLayerTest is_panels_layer_pane = default_is_panels_layer_pane;

 private:
  FloatingPaneGrid grid();
  std::size_t z_index_of(PaneId id) const;
  std::optional<std::size_t> find_z_index(PaneId id) const;
  Status send_size(Pane& pane);
  void move_by_step(PaneId id, Direction direction);

  struct Drag {
    PaneId pane;
    Position start;
    Position last;
  };

  OwnedPanes panes_;
  std::vector<PaneId> z_indices_;
  DesiredPositions desired_;
  std::optional<Drag> drag_;
  TabCells cells_;
  ModeInfo default_mode_info_;
  Style style_;
  std::shared_ptr<PaneMessages> messages_;
};

}  // namespace korrin::panes
