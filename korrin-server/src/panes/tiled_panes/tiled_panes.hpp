// The tiled panes of one tab: adding, splitting, replacing and closing them,
// focus, fullscreen and swapping, frames and rendering, resizing with undo
// histories, and pane stacks. Lives on the screen thread with its tab.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "client_to_server_msg.hpp"
#include "data/mode_info.hpp"
#include "output/output.hpp"
#include "panes/active_panes.hpp"
#include "panes/pane_messages.hpp"
#include "panes/tiled_panes/tiled_pane_grid.hpp"
#include "ui/boundaries.hpp"

namespace korrin::panes {

// The values a tab shares with its pane sets; each cell is read only for
// the moment a value is copied out.
struct TabCells {
  std::shared_ptr<Size> display_area = std::make_shared<Size>();
  std::shared_ptr<Viewport> viewport = std::make_shared<Viewport>();
  std::shared_ptr<std::set<ClientId>> connected_clients = std::make_shared<std::set<ClientId>>();
  std::shared_ptr<std::map<ClientId, bool>> connected_clients_in_app = std::make_shared<std::map<ClientId, bool>>();
  std::shared_ptr<std::map<ClientId, ModeInfo>> mode_info = std::make_shared<std::map<ClientId, ModeInfo>>();
  std::shared_ptr<std::optional<SizeInPixels>> character_cell_size =
      std::make_shared<std::optional<SizeInPixels>>();
  std::shared_ptr<bool> stacked_resize = std::make_shared<bool>(true);
};

using GeomSnapshot = std::map<PaneId, PaneGeom>;
struct Tombstones {
  PaneId pane_id;
  std::vector<GeomSnapshot> snapshots;
};

struct TiledPanesLayoutSnapshot {
  std::optional<Tombstones> tombstones_before_increase;
  std::optional<Tombstones> tombstones_before_decrease;
  std::optional<PaneId> fullscreen_is_active;
  ActivePanes active_panes;
  std::set<PaneId> panes_to_hide;
  bool resize_effects_enabled = true;
};

struct TiledRenderArgs {
  bool floating_panes_are_visible = false;
  std::map<ClientId, PaneId> mouse_hover_pane_id;
  std::map<ClientId, std::vector<PaneId>> pane_groups;
  std::optional<ClientId> extra_client;
  std::map<ClientId, bool> focus_marker_flags;
};

class TiledPanes {
 public:
  TiledPanes(TabCells cells, ModeInfo default_mode_info, Style style, bool session_is_mirrored,
             bool draw_pane_frames, std::shared_ptr<PaneMessages> messages);

  // ---- the record and lookups
  void move_clients_between_panes(PaneId from, PaneId to);
  void set_geom_for_pane_with_id(PaneId id, const PaneGeom& geom);
  void set_geom_for_pane_with_run(const std::optional<Run>& run, const PaneGeom& geom, std::optional<bool> borderless);
  void restore_layout_snapshot(TiledPanesLayoutSnapshot snapshot, OwnedPanes panes);
  TiledPanesLayoutSnapshot layout_snapshot() const;
  std::optional<PaneId> first_selectable_pane_id() const;
  std::optional<PaneId> last_content_pane_id(ClientId client) const;
  std::optional<PaneId> get_plugin_pane_id(const RunPluginOrAlias& run) const;
  void set_force_render();
  void update_pane_themes(const Styling& theme);
  void update_pane_rounded_corners(bool on);
  void update_pane_arrow_fonts(bool on);

  // ---- stacks
  std::vector<PaneGeom> stack_panes(PaneId root, std::size_t count);
  std::optional<std::size_t> room_left_in_stack_of_pane_id(PaneId id);
  std::vector<PaneId> expand_pane_in_stack(PaneId id);
  void add_pane_to_stack_of_pane_id(PaneId id, std::unique_ptr<Pane> pane, PaneId stack_under);
  void add_pane_to_stack_of_active_pane(PaneId id, std::unique_ptr<Pane> pane, ClientId client);
  void focus_pane_for_all_clients_in_stack(PaneId id, std::size_t stack_id);

  // ---- focus, fullscreen and moving
  void focus_pane(PaneId id, ClientId client);
  void focus_next_pane(ClientId client);
  void focus_previous_pane(ClientId client);
  void switch_next_pane_fullscreen(ClientId client);
  void switch_prev_pane_fullscreen(ClientId client);
  bool move_focus_left(ClientId client);
  bool move_focus_right(ClientId client);
  bool move_focus_up(ClientId client);
  bool move_focus_down(ClientId client);
  void focus_pane_on_edge(Direction direction, ClientId client);
  void reapply_pane_focus();
  void toggle_pane_fullscreen(PaneId id);
  void unset_fullscreen();
  void move_pane(bool backwards, PaneId id);
  void move_active_pane(bool backwards, ClientId client);
  void move_pane_left(PaneId id);
  void move_pane_right(PaneId id);
  void move_pane_up(PaneId id);
  void move_pane_down(PaneId id);

  // ---- frames and rendering
  void set_pane_frames(bool draw_pane_frames);
  Status render(output::Output& output, const TiledRenderArgs& args);

  // ---- resizing
  void resize(Size new_size);
  Result<bool> resize_pane_with_id(const ResizeStrategy& strategy, PaneId id, std::optional<ResizeStep> step);
  // The resize the tab uses for its focused pane: undoes the opposite
  // resize first, tries each side, and falls back to fullscreen.
  Result<bool> stacked_resize_pane_with_id(PaneId id, const ResizeStrategy& strategy,
                                           std::optional<ResizeStep> step);
  void clear_tombstones();
  void update_tombstones_before_increase(PaneId id, GeomSnapshot snapshot);
  void update_tombstones_before_decrease(PaneId id, GeomSnapshot snapshot);

  // ---- adding, splitting, replacing and removing
  void add_pane(PaneId id, std::unique_ptr<Pane> pane, bool should_relayout, std::optional<ClientId> client);
  void add_pane_without_stacked_resize(PaneId id, std::unique_ptr<Pane> pane, bool should_relayout);
  void add_pane_with_existing_geom(PaneId id, std::unique_ptr<Pane> pane);
  void add_pane_to_stack(PaneId stack_member, std::unique_ptr<Pane> pane);
  bool has_room_for_new_pane() const;
  bool can_split_pane_horizontally_by_pane_id(PaneId id) const;
  bool can_split_pane_vertically_by_pane_id(PaneId id) const;
  void split_pane_horizontally_by_pane_id(std::uint32_t terminal_id, std::unique_ptr<Pane> pane, PaneId split);
  void split_pane_vertically_by_pane_id(std::uint32_t terminal_id, std::unique_ptr<Pane> pane, PaneId split);
  void split_pane_horizontally(std::uint32_t terminal_id, std::unique_ptr<Pane> pane, ClientId client);
  void split_pane_vertically(std::uint32_t terminal_id, std::unique_ptr<Pane> pane, ClientId client);
  std::unique_ptr<Pane> replace_pane(PaneId id, std::unique_ptr<Pane> replacement);
  std::unique_ptr<Pane> replace_active_pane(std::unique_ptr<Pane> replacement, ClientId client);
  void move_clients_out_of_pane(PaneId id);
  std::unique_ptr<Pane> remove_pane(PaneId id);
  void relayout(SplitDirection direction);

  // ---- state the tab reads and sets
  const OwnedPanes& panes() const { return panes_; }
  Pane* get_pane(PaneId id) const;
  std::optional<PaneId> get_active_pane_id(ClientId client) const { return active_panes.get(client); }
  std::optional<PaneId> fullscreen_is_active() const { return fullscreen_is_active_; }
  const std::set<PaneId>& panes_to_hide() const { return panes_to_hide_; }
  bool draw_pane_frames() const { return draw_pane_frames_; }
  const std::optional<Tombstones>& tombstones_before_increase() const { return tombstones_before_increase_; }
  const std::optional<Tombstones>& tombstones_before_decrease() const { return tombstones_before_decrease_; }
  // Drops the boundary cache so the next render sends every boundary cell.
  void reset_boundaries() { client_id_to_boundaries_.clear(); }

  ActivePanes active_panes;
  bool resize_effects_enabled = true;
  bool session_is_mirrored = false;

 private:
  TiledPaneGrid grid() const;
  std::optional<std::size_t> cell_aspect_ratio() const;
  void send_size(Pane& pane);
  void refresh(PaneId id);
  void stamp(PaneId id);
  void swap_panes(PaneId pane, PaneId target);
  void cycle_focus(ClientId client, bool backwards);
  void stack_pane_under(PaneId id, std::unique_ptr<Pane> pane, PaneId under, bool log_stacking);
  bool move_focus_sideways(ClientId client, bool left);
  bool move_focus_vertically(ClientId client, bool up);
  void insert(PaneId id, std::unique_ptr<Pane> pane);
  void split_by_pane_id(std::uint32_t terminal_id, std::unique_ptr<Pane> pane, PaneId split,
                        SplitDirection direction);
  bool can_split_by_pane_id(PaneId id, SplitDirection direction) const;
  bool vertically_inside_viewport(const Pane& pane) const;
  void update_tombstones(std::optional<Tombstones>& history, PaneId id, GeomSnapshot snapshot);
  GeomSnapshot geometry_snapshot() const;
  bool apply_tombstone(std::optional<Tombstones>& history, PaneId id);
  bool stack_with_neighbours(PaneId id, Direction side);

  OwnedPanes panes_;
  TabCells cells_;
  ModeInfo default_mode_info_;
  Style style_;
  bool draw_pane_frames_;
  std::set<PaneId> panes_to_hide_;
  std::optional<PaneId> fullscreen_is_active_;
  std::shared_ptr<PaneMessages> messages_;
  std::optional<std::string> window_title_;
  std::map<ClientId, ui::Boundaries> client_id_to_boundaries_;
  std::optional<Tombstones> tombstones_before_increase_;
  std::optional<Tombstones> tombstones_before_decrease_;
};

// Cuts a geometry in two along a direction: vertically the new part lies to
// the right, horizontally below. A fixed dimension cannot be cut.
std::optional<std::pair<PaneGeom, PaneGeom>> halve_geometry(const PaneGeom& geom, SplitDirection direction);

}  // namespace korrin::panes
