#include "tab/tab.hpp"

#include <spdlog/spdlog.h>
#include <uuid/uuid.h>

#include <algorithm>

#include "background_job.hpp"
#include "panes/plugin_pane.hpp"
#include "plugins/plugin_instruction.hpp"
#include "pty_instruction.hpp"
#include "pty_write_instruction.hpp"
#include "screen_instruction.hpp"
#include "server_instruction.hpp"
#include "text_util.hpp"

namespace korrin::tab {

namespace {

Bytes to_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::vector<PaneId> pane_ids_of(const panes::TiledPanes& tiled) {
  std::vector<PaneId> ids;
  for (const auto& [id, pane] : tiled.panes()) ids.push_back(id);
  return ids;
}

// The tiled layer's side effects, sent on the session's thread bus.
class BusPaneMessages : public panes::PaneMessages {
 public:
  explicit BusPaneMessages(ThreadSenders senders) : senders_(std::move(senders)) {}
  Status resize_pty(const panes::ResizePty& r) override {
    pty_write_instr::ResizePty resize;
    resize.terminal_id = r.terminal_id;
    resize.cols = r.columns;
    resize.rows = r.rows;
    resize.width_in_pixels = r.width_in_pixels;
    resize.height_in_pixels = r.height_in_pixels;
    return senders_.send_to_pty_writer(PtyWriteInstruction(resize));
  }
  Status resize_plugin(std::uint32_t plugin_id, std::size_t columns, std::size_t rows) override {
    return senders_.send_to_plugin(PluginInstruction(plugin_instr::Resize{plugin_id, columns, rows}));
  }
  Status write_to_tty_stdin(std::uint32_t terminal_id, const std::string& bytes) override {
    return senders_.send_to_pty_writer(
        PtyWriteInstruction(pty_write_instr::Write{to_bytes(bytes), terminal_id, std::nullopt}));
  }

 private:
  ThreadSenders senders_;
};

Error context(Error e, const std::string& text) { return std::move(e).context(text); }

}  // namespace

std::string new_instance_id() {
  uuid_t raw;
  uuid_generate_random(raw);
  static const char* HEX = "0123456789abcdef";
  std::string out;
  for (unsigned char b : raw) {
    out += HEX[b >> 4];
    out += HEX[b & 15];
  }
  return out;
}

Tab::Tab(size_t id_, size_t position_, const std::string& name_, Size size_, TabSettings settings, TabShared shared,
         ThreadSenders senders, ModeInfo default_mode_info, const std::map<ClientId, ModeInfo>& mode_info)
    : id(id_),
      position(position_),
      name(name_.empty() ? "Tab #" + std::to_string(id_ + 1) : name_),
      initial_name(name),
      instance_id(new_instance_id()),
      size(size_),
      settings_(std::move(settings)),
      shared_(std::move(shared)),
      senders_(std::move(senders)),
      default_mode_info_(std::move(default_mode_info)),
      cells_{} {
  *cells_.display_area = size_;
  *cells_.viewport = Viewport{0, 0, size_.rows, size_.cols};
  *cells_.mode_info = mode_info;
  cells_.connected_clients_in_app = shared_.session_clients;
  cells_.character_cell_size = shared_.resources.cell_size;
  auto messages = std::make_shared<BusPaneMessages>(senders_);
  tiled_panes_ = std::make_unique<panes::TiledPanes>(cells_, default_mode_info_, settings_.style,
                                                     settings_.mirror_session, settings_.draw_pane_frames, messages);
  floating_panes_ = std::make_unique<panes::FloatingPanes>(cells_, default_mode_info_, settings_.style,
                                                           settings_.mirror_session, messages);
}

// ------------------------------------------------------------------ lookups

std::optional<PaneId> Tab::get_active_pane_id(ClientId client) const {
  // While the floating layer shows, only a floating pane can be active.
  if (floating_panes_->show_panes) return floating_panes_->active_panes.get(client);
  return tiled_panes_->get_active_pane_id(client);
}

Pane* Tab::get_active_pane(ClientId client) {
  auto id = get_active_pane_id(client);
  if (!id) return nullptr;
  return floating_panes_->show_panes ? floating_panes_->get_pane(*id) : tiled_panes_->get_pane(*id);
}

Pane* Tab::get_pane_with_id(PaneId id) {
  if (Pane* p = floating_panes_->get_pane(id)) return p;
  if (Pane* p = tiled_panes_->get_pane(id)) return p;
  auto it = suppressed_panes_.find(id);
  return it == suppressed_panes_.end() ? nullptr : it->second.second.get();
}

bool Tab::has_pane_with_pid(PaneId id) const {
  if (tiled_panes_->get_pane(id) || floating_panes_->get_pane(id)) return true;
  for (const auto& [key, entry] : suppressed_panes_)
    if (entry.second->pid() == id) return true;
  return false;
}

Pane* Tab::find_terminal(std::uint32_t terminal_id) {
  const PaneId id = PaneId::terminal(terminal_id);
  if (Pane* p = tiled_panes_->get_pane(id)) return p;
  if (Pane* p = floating_panes_->get_pane(id)) return p;
  for (auto& [key, entry] : suppressed_panes_)
    if (entry.second->pid() == id) return entry.second.get();
  return nullptr;
}

std::vector<PaneId> Tab::get_tiled_pane_ids() const { return pane_ids_of(*tiled_panes_); }

std::vector<PaneId> Tab::get_static_and_floating_pane_ids() const {
  auto ids = get_tiled_pane_ids();
  for (const auto& [id, pane] : floating_panes_->panes()) ids.push_back(id);
  return ids;
}

std::vector<PaneId> Tab::get_all_pane_ids() const {
  auto ids = get_static_and_floating_pane_ids();
  for (const auto& [key, entry] : suppressed_panes_) ids.push_back(entry.second->pid());
  return ids;
}

std::vector<std::uint32_t> Tab::get_plugin_ids() const {
  std::set<std::uint32_t> ids;
  auto add = [&](const Pane& p) {
    if (!p.pid().is_plugin()) return;
    ids.insert(p.plugin_runtime_id().value_or(p.pid().id));
  };
  for (PaneId id : pane_ids_of(*tiled_panes_)) add(*tiled_panes_->get_pane(id));
  for (const auto& [id, pane] : floating_panes_->panes()) add(*pane);
  for (const auto& [key, entry] : suppressed_panes_) add(*entry.second);
  return {ids.begin(), ids.end()};
}

size_t Tab::get_next_terminal_position() const {
  size_t n = 0;
  for (PaneId id : get_static_and_floating_pane_ids())
    if (!id.is_plugin()) ++n;
  return n + 1;
}

size_t Tab::get_selectable_tiled_panes_count() const {
  size_t n = 0;
  for (PaneId id : pane_ids_of(*tiled_panes_))
    if (tiled_panes_->get_pane(id)->selectable()) ++n;
  return n;
}

size_t Tab::get_selectable_floating_panes_count() const {
  size_t n = 0;
  for (const auto& [id, pane] : floating_panes_->panes())
    if (pane->selectable()) ++n;
  return n;
}

bool Tab::has_no_panes() const { return get_static_and_floating_pane_ids().empty(); }

// ------------------------------------------------------------ sizes

Status Tab::tell_pane_size(Pane& pane) {
  const PaneId pid = pane.pid();
  const size_t cols = pane.get_content_columns(), rows = pane.get_content_rows();
  if (!pid.is_plugin()) {
    pty_write_instr::ResizePty resize;
    resize.terminal_id = pid.id;
    resize.cols = static_cast<std::uint16_t>(std::min<size_t>(cols, UINT16_MAX));
    resize.rows = static_cast<std::uint16_t>(std::min<size_t>(rows, UINT16_MAX));
    if (const auto& cell = *shared_.resources.cell_size) {
      resize.width_in_pixels = static_cast<std::uint16_t>(std::min<size_t>(cols * cell->width, UINT16_MAX));
      resize.height_in_pixels = static_cast<std::uint16_t>(std::min<size_t>(rows * cell->height, UINT16_MAX));
    }
    auto sent = senders_.send_to_pty_writer(PtyWriteInstruction(resize));
    if (!sent) return Err(context(std::move(sent.error()), "Failed to send resize pty instruction"));
    return Ok();
  }
  const std::uint32_t runtime = pane.plugin_runtime_id().value_or(pid.id);
  auto sent = senders_.send_to_plugin(PluginInstruction(plugin_instr::Resize{runtime, cols, rows}));
  if (!sent) return Err(context(std::move(sent.error()), "failed to resize plugin " + std::to_string(runtime)));
  return Ok();
}

// ----------------------------------------------------------- opening panes

void Tab::drop_plain_shell(std::optional<Run>& run) const {
  if (!run) return;
  const RunCommand* cmd = run->command();
  if (!cmd) return;
  RunCommand plain;
  plain.command = PathValue(settings_.default_shell);
  plain.cwd = cmd->cwd;
  plain.use_terminal_title = true;
  if (*cmd == plain) run.reset();
}

PanePtr Tab::make_plugin_pane(std::uint32_t plugin_id, const std::optional<std::string>& title, const Run& run) {
  panes::PluginPaneArgs args;
  args.pid = plugin_id;
  args.geom.rows = Dimension::percent(100.0);
  args.geom.cols = Dimension::percent(100.0);
  args.title = title.value_or(run.plugin() ? run.plugin()->location_string() : std::string());
  args.pane_name = title.value_or("");
  args.resources = shared_.resources;
  args.connected_clients.assign(cells_.connected_clients->begin(), cells_.connected_clients->end());
  args.style = settings_.style;
  args.invoked_with = run;
  args.grid_settings = settings_.grid_settings;
  return std::make_unique<panes::PluginPane>(std::move(args));
}

PanePtr Tab::make_terminal_pane(std::uint32_t terminal_id, const std::optional<std::string>& title,
                                const std::string& pane_name, std::optional<Run> invoked_with) {
  panes::TerminalPaneArgs args;
  args.pid = terminal_id;
  args.geom.rows = Dimension::percent(100.0);
  args.geom.cols = Dimension::percent(100.0);
  args.style = settings_.style;
  args.pane_index = get_next_terminal_position();
  args.pane_name = pane_name;
  args.resources = shared_.resources;
  args.initial_title = title;
  args.invoked_with = std::move(invoked_with);
  args.grid_settings = settings_.grid_settings;
  return std::make_unique<panes::TerminalPane>(std::move(args));
}

Status Tab::close_down_to_max_terminals() {
  if (!settings_.max_panes || *settings_.max_panes == 0) return Ok();
  const size_t n = *settings_.max_panes;
  // Bars and other chrome are not the user's panes: they neither count
  // against the cap nor get closed to make room.
  std::vector<PaneId> ids;
  for (PaneId id : get_tiled_pane_ids())
    if (tiled_panes_->get_pane(id)->selectable()) ids.push_back(id);
  for (size_t i = n - 1; i < ids.size(); ++i) {
    auto sent = senders_.send_to_pty(PtyInstruction(pty_instr::ClosePane{ids[i], std::nullopt}));
    if (!sent) return Err(context(std::move(sent.error()), "failed to close down to max terminals"));
    close_pane(ids[i], false);
  }
  return Ok();
}

Status Tab::add_tiled_pane(PanePtr pane, PaneId pid, std::optional<ClientId> client) {
  if (tiled_panes_->fullscreen_is_active().has_value()) tiled_panes_->unset_fullscreen();
  if (!tiled_panes_->has_room_for_new_pane()) return Ok();
  pane->set_active_at(panes::PaneClock::now());
  tiled_panes_->add_pane(pid, std::move(pane), true, client);
  should_clear_display_before_rendering = true;
  floating_panes_->set_force_render();
  if (client) tiled_panes_->focus_pane(pid, *client);
  return Ok();
}

Status Tab::new_pane(NewPaneRequest request) {
  drop_plain_shell(request.invoked_with);
  const std::string debug_id = request.pid.debug();
  auto make = [&](const std::string& pane_name) -> PanePtr {
    if (request.pid.is_plugin()) return nullptr;
    return make_terminal_pane(request.pid.id, request.initial_pane_title, pane_name, request.invoked_with);
  };
  auto hide = [&](PanePtr pane) -> Status {
    const Viewport v = *cells_.viewport;
    PaneGeom g;
    g.x = v.x + v.cols / 4;
    g.y = v.y + v.rows / 4;
    g.rows = Dimension::fixed(v.rows / 2);
    g.cols = Dimension::fixed(v.cols / 2);
    pane->set_active_at(panes::PaneClock::now());
    pane->set_geom(g);
    pane->set_content_offset(panes::ContentOffset::framed());
    if (auto told = tell_pane_size(*pane); !told)
      return Err(context(std::move(told.error()), "failed to create new pane with id " + debug_id));
    const PaneId id = pane->pid();
    suppressed_panes_[id] = {false, std::move(pane)};
    return Ok();
  };
  auto borderless_of = [](const NewPanePlacement& p) -> std::optional<bool> {
    return std::visit(
        [](const auto& v) -> std::optional<bool> {
          if constexpr (requires { v.borderless; }) return v.borderless;
          return std::nullopt;
        },
        p.value);
  };
  auto make_room = [&]() -> Status {
    if (auto closed = close_down_to_max_terminals(); !closed) {
      return Err(context(std::move(closed.error()), "failed to create new pane with id " + debug_id));
    }
    return Ok();
  };
  const std::string pane_name = request.initial_pane_title.value_or("");
  auto& placement = request.placement.value;

  if (std::holds_alternative<NewPanePlacement::NoPreference>(placement)) {
    if (auto r = make_room(); !r) return r;
    PanePtr pane = make(pane_name);
    if (!pane) return Ok();  // plugin panes come with the plugin layer
    if (auto b = borderless_of(request.placement)) pane->set_borderless(*b);
    if (request.start_suppressed) return hide(std::move(pane));
    if (floating_panes_->show_panes) {
      return add_floating_pane(std::move(pane), request.pid, std::nullopt, request.should_focus_pane);
    }
    return add_tiled_pane(std::move(pane), request.pid, request.client_id);
  }
  if (const auto* tiled = std::get_if<NewPanePlacement::Tiled>(&placement)) {
    if (tiled->direction) {
      if (floating_panes_->show_panes) return Ok();
      return split_for_client(std::move(request), *tiled->direction);
    }
    if (request.should_focus_pane) hide_floating_panes();
    if (auto r = make_room(); !r) return r;
    PanePtr pane = make(pane_name);
    if (!pane) return Ok();
    if (tiled->borderless) pane->set_borderless(*tiled->borderless);
    if (request.start_suppressed) return hide(std::move(pane));
    return add_tiled_pane(std::move(pane), request.pid, request.client_id);
  }
  if (const auto* floating = std::get_if<NewPanePlacement::Floating>(&placement)) {
    if (request.should_focus_pane && !request.start_suppressed) activate_floating_pane_only(request.pid);
    if (auto r = make_room(); !r) return r;
    PanePtr pane = make(pane_name);
    if (!pane) return Ok();
    if (request.start_suppressed) return hide(std::move(pane));
    return add_floating_pane(std::move(pane), request.pid, floating->coordinates, request.should_focus_pane);
  }
  if (const auto* in_place = std::get_if<NewPanePlacement::InPlace>(&placement)) {
    std::optional<PaneId> target = in_place->pane_id_to_replace;
    if (!target && request.client_id) {
      target = get_active_pane_id(*request.client_id);
      if (!target) spdlog::error("Cannot find active pane");
    } else if (!target) {
      spdlog::error("Must have pane id to replace or client id to start pane in place");
    }
    if (target) {
      auto r = suppress_pane_and_replace_with_pid(*target, request.pid, in_place->close_replaced_pane,
                                                  request.invoked_with, in_place->borderless);
      if (!r) return r;
    }
    if (request.initial_pane_title) (void)rename_pane(*request.initial_pane_title, request.pid);
    return Ok();
  }
  const auto& stacked = std::get<NewPanePlacement::Stacked>(placement);
  if (request.should_focus_pane) hide_floating_panes();
  if (auto r = make_room(); !r) return r;
  PanePtr pane = make(pane_name);
  if (!pane) return Ok();
  if (stacked.borderless) pane->set_borderless(*stacked.borderless);
  if (request.start_suppressed) return hide(std::move(pane));
  if (!stacked.pane_id_to_stack_under && !request.client_id) {
    spdlog::error("Must have client id or pane id to stack pane");
    return Ok();
  }
  if (tiled_panes_->fullscreen_is_active().has_value()) tiled_panes_->unset_fullscreen();
  if (!stacked.pane_id_to_stack_under) {
    tiled_panes_->add_pane_to_stack_of_active_pane(request.pid, std::move(pane), *request.client_id);
    tiled_panes_->focus_pane(request.pid, *request.client_id);
  } else {
    tiled_panes_->add_pane_to_stack_of_pane_id(request.pid, std::move(pane), *stacked.pane_id_to_stack_under);
    should_clear_display_before_rendering = true;
    floating_panes_->set_force_render();
    tiled_panes_->expand_pane_in_stack(request.pid);
  }
  is_tiled_damaged = true;
  return Ok();
}

Status Tab::suppress_pane_and_replace_with_pid(PaneId old_id, PaneId new_id, bool close_replaced,
                                               std::optional<Run> run, std::optional<bool> borderless) {
  if (new_id.is_plugin()) return Ok();  // plugin panes come with the plugin layer
  PanePtr pane = make_terminal_pane(new_id.id, std::nullopt, "", std::move(run));
  if (borderless) pane->set_borderless(*borderless);
  PanePtr old;
  if (floating_panes_->get_pane(old_id)) {
    auto r = floating_panes_->replace_pane(old_id, std::move(pane));
    if (r) old = std::move(*r);
  } else {
    old = tiled_panes_->replace_pane(old_id, std::move(pane));
  }
  if (close_replaced) {
    if (old) {
      auto sent = senders_.send_to_pty(PtyInstruction(pty_instr::ClosePane{old->pid(), std::nullopt}));
      if (!sent) return Err(context(std::move(sent.error()), "failed to suppress active pane"));
    }
    return Ok();
  }
  if (!old) {
    spdlog::error("{}", Error::msg("Could not find editor pane to replace - is no pane focused?")
                            .context("failed to suppress active pane")
                            .debug());
    return Ok();
  }
  (void)tell_pane_size(*old);
  suppressed_panes_[new_id] = {false, std::move(old)};
  return Ok();
}

Status Tab::split_for_client(NewPaneRequest request, Direction direction) {
  if (!request.client_id) return Ok();
  const ClientId client = *request.client_id;
  const bool vertical = direction == Direction::Left || direction == Direction::Right;
  const std::string split_context = std::string("failed to split pane ") + request.pid.debug() +
                                    (vertical ? " vertically" : " horizontally") + " for client " +
                                    std::to_string(client);
  if (auto closed = close_down_to_max_terminals(); !closed) return Err(context(std::move(closed.error()), split_context));
  if (tiled_panes_->fullscreen_is_active().has_value()) tiled_panes_->unset_fullscreen();
  auto active = tiled_panes_->get_active_pane_id(client);
  const bool can = active && (vertical ? tiled_panes_->can_split_pane_vertically_by_pane_id(*active)
                                       : tiled_panes_->can_split_pane_horizontally_by_pane_id(*active));
  if (can) {
    if (request.pid.is_plugin()) return Ok();
    PanePtr pane = make_terminal_pane(request.pid.id, request.initial_pane_title, "", std::nullopt);
    if (const auto* tiled = std::get_if<NewPanePlacement::Tiled>(&request.placement.value); tiled && tiled->borderless)
      pane->set_borderless(*tiled->borderless);
    if (vertical) {
      tiled_panes_->split_pane_vertically(request.pid.id, std::move(pane), client);
    } else {
      tiled_panes_->split_pane_horizontally(request.pid.id, std::move(pane), client);
    }
    should_clear_display_before_rendering = true;
    tiled_panes_->focus_pane(request.pid, client);
    is_tiled_damaged = true;
    return Ok();
  }
  spdlog::error(vertical ? "No room to split pane vertically" : "No room to split pane horizontally");
  if (active) {
    auto shown = senders_.send_to_background_jobs(
        background_jobs::BackgroundJob(background_jobs::job::DisplayPaneError{{*active}, "CAN'T SPLIT!"}));
    if (!shown) return Err(context(std::move(shown.error()), split_context));
  }
  auto sent = senders_.send_to_pty(PtyInstruction(pty_instr::ClosePane{request.pid, std::nullopt}));
  if (!sent) return Err(context(std::move(sent.error()), split_context));
  return Ok();
}

// ----------------------------------------------------------- closing panes

PanePtr Tab::take_suppressed_in_place_of(PaneId id, const Pane& leaving) {
  auto it = suppressed_panes_.find(id);
  if (it == suppressed_panes_.end()) return nullptr;
  PanePtr back = std::move(it->second.second);
  suppressed_panes_.erase(it);
  back->set_geom(leaving.position_and_size());
  (void)tell_pane_size(*back);
  return back;
}

std::optional<PanePtr> Tab::extract_pane(PaneId id, bool dont_swap_suppressed) {
  PanePtr pane = floating_panes_->remove_pane(id);
  if (pane) {
    floating_panes_->move_clients_out_of_pane(id);
    if (PanePtr back = dont_swap_suppressed ? nullptr : take_suppressed_in_place_of(id, *pane)) {
      const PaneId back_id = back->pid();
      floating_panes_->add_pane(back_id, std::move(back));
      floating_panes_->focus_pane_for_all_clients(back_id);
    }
    if (!floating_panes_->has_selectable_panes() || floating_panes_->activation_exhausted()) {
      is_floating_damaged = false;
      hide_floating_panes();
    }
    return pane;
  }
  pane = tiled_panes_->remove_pane(id);
  if (!pane) {
    auto it = suppressed_panes_.find(id);
    if (it == suppressed_panes_.end()) return std::nullopt;
    pane = std::move(it->second.second);
    suppressed_panes_.erase(it);
    return pane;
  }
  if (PanePtr back = dont_swap_suppressed ? nullptr : take_suppressed_in_place_of(id, *pane)) {
    const PaneId back_id = back->pid();
    tiled_panes_->add_pane_with_existing_geom(back_id, std::move(back));
    for (ClientId c : *cells_.connected_clients) tiled_panes_->focus_pane(back_id, c);
  }
  return pane;
}

std::optional<PanePtr> Tab::close_pane(PaneId id, bool ignore_suppressed_panes) {
  return close_pane(id, ignore_suppressed_panes, std::nullopt);
}

std::optional<PanePtr> Tab::close_pane(PaneId id, bool ignore_suppressed_panes, std::optional<int> exit_status) {
  const bool on_a_layer = floating_panes_->get_pane(id) || tiled_panes_->get_pane(id);
  // A pane that stood in for a hidden one gives its place back; nothing
  // closed as far as anyone else can tell.
  const bool gives_place_back = !ignore_suppressed_panes && on_a_layer && suppressed_panes_.count(id);
  if (tiled_panes_->get_pane(id) && tiled_panes_->fullscreen_is_active()) tiled_panes_->unset_fullscreen();
  auto pane = extract_pane(id, ignore_suppressed_panes);
  if (!pane) return std::nullopt;
  if (gives_place_back) return pane;
  redraw_both_layers();
  pending_vte_events_.erase(id.id);
  if (exit_status) (*pane)->update_exit_status(*exit_status);
  std::vector<std::tuple<std::optional<std::uint32_t>, std::optional<ClientId>, Event>> events;
  events.emplace_back(std::nullopt, std::nullopt, Event{ev::PaneClosed{id}});
  (void)senders_.send_to_plugin(PluginInstruction(plugin_instr::Update{std::move(events)}));
  (void)senders_.send_to_screen(ScreenInstruction(screen_instr::NotifyPaneClosedToSubscribers{id}));
  return pane;
}

Status Tab::close_focused_pane(ClientId client) {
  std::optional<PaneId> active;
  if (floating_panes_->show_panes) active = floating_panes_->active_panes.get(client);
  if (!active) active = tiled_panes_->get_active_pane_id(client);
  if (!active) return Ok();
  close_pane(*active, false);
  auto sent = senders_.send_to_pty(PtyInstruction(pty_instr::ClosePane{*active, std::nullopt}));
  if (!sent) return Err(context(std::move(sent.error()), "failed to close focused pane for client " + std::to_string(client)));
  return Ok();
}

void Tab::hold_pane(PaneId id, std::optional<int> exit_status, bool first_run, const RunCommand& command) {
  if (is_pending) {
    pending_instructions.emplace_back(buffered::HoldExitedPane{id, exit_status, first_run, command});
    return;
  }
  if (Pane* p = get_pane_with_id(id)) p->hold(exit_status, first_run, command);
}

Status Tab::rename_pane(std::string_view bytes, PaneId id) {
  Pane* p = get_pane_with_id(id);
  if (!p) {
    return Err(Error::msg("failed to update name of active pane to '" + std::string(bytes) + "' for pane_id " +
                          id.debug()));
  }
  p->rename(bytes);
  return Ok();
}

// ----------------------------------------------------------------- layouts

Status Tab::apply_layout(const TiledPaneLayout& layout,
                         std::vector<std::pair<std::uint32_t, std::optional<Run>>> terminals,
                         std::optional<ClientId> client, PluginIdsByRun plugin_ids) {
  PaneGeom area;
  area.x = cells_.viewport->x;
  area.y = cells_.viewport->y;
  area.rows = Dimension{Constraint::Percent(100.0), cells_.viewport->rows};
  area.cols = Dimension{Constraint::Percent(100.0), cells_.viewport->cols};
  auto positions = layout.position_panes_in_space(area, std::nullopt, false, true);
  if (!positions) return Err(Error::msg(positions.error()).context("failed to apply layout"));
  size_t next = 0;
  std::optional<PaneId> focus;
  for (auto& [slot, geom] : *positions) {
    PanePtr pane;
    if (slot.run && slot.run->plugin()) {
      auto ids = std::find_if(plugin_ids.begin(), plugin_ids.end(),
                              [&](const auto& entry) { return entry.first == *slot.run->plugin(); });
      if (ids == plugin_ids.end() || ids->second.empty()) continue;  // no plugin was reserved for it
      pane = make_plugin_pane(ids->second.front(), slot.name, *slot.run);
      ids->second.erase(ids->second.begin());
    } else {
      if (next >= terminals.size()) continue;
      auto [terminal_id, run] = terminals[next++];
      pane = make_terminal_pane(terminal_id, slot.name, slot.name.value_or(""), run ? run : slot.run);
    }
    pane->set_geom(geom);
    if (slot.borderless) pane->set_borderless(*slot.borderless);
    pane->set_frame(settings_.draw_pane_frames && !slot.borderless.value_or(false));
    const PaneId pid = pane->pid();
    if (slot.focus.value_or(false)) focus = pid;
    tiled_panes_->add_pane_with_existing_geom(pid, std::move(pane));
  }
  // Frames decide each pane's content size; only then are sizes told.
  tiled_panes_->set_pane_frames(settings_.draw_pane_frames);
  for (PaneId id : get_tiled_pane_ids()) {
    if (auto told = tell_pane_size(*tiled_panes_->get_pane(id)); !told) spdlog::error("{}", told.error().debug());
  }
  // Terminals no slot took are closed again.
  for (; next < terminals.size(); ++next) {
    (void)senders_.send_to_pty(
        PtyInstruction(pty_instr::ClosePane{PaneId::terminal(terminals[next].first), std::nullopt}));
  }
  focus_pane_id = focus;
  if (!focus) focus = tiled_panes_->first_selectable_pane_id();
  if (focus) {
    for (ClientId c : *cells_.connected_clients) tiled_panes_->focus_pane(*focus, c);
    if (client && !cells_.connected_clients->count(*client)) tiled_panes_->focus_pane(*focus, *client);
  }
  should_clear_display_before_rendering = true;
  return Ok();
}

// ------------------------------------------------------------------- input

Result<bool> Tab::write_to_active_terminal(const std::optional<KeyWithModifier>& key, std::string_view bytes,
                                           bool kitty, ClientId client) {
  const std::string ctx = "failed to write to active terminal for client " + std::to_string(client);
  if (Pane* p = get_active_pane(client)) p->clear_search();
  hover_mark_by_client_.clear();
  auto active = tiled_panes_->get_active_pane_id(client);
  if (!active) return Err(Error::msg(ctx));
  auto r = write_to_pane_id(key, bytes, kitty, *active, client);
  if (!r) return Err(context(std::move(r.error()), ctx));
  return r;
}

Result<bool> Tab::write_to_pane_id(const std::optional<KeyWithModifier>& key, std::string_view bytes, bool kitty,
                                   PaneId id, std::optional<ClientId> client) {
  const std::string ctx = "failed to write to pane with id " + id.debug();
  Pane* pane = get_pane_with_id(id);
  if (!pane) return Err(Error::msg("failed to find pane with id " + id.debug()).context(ctx));
  if (synchronize_is_active && pane->exclude_from_sync()) return false;
  auto adjusted = pane->adjust_input_to_terminal(key, bytes, kitty, client);
  if (!adjusted) return false;
  if (!id.is_plugin()) {
    Status sent = Ok();
    bool rerender = false;
    std::visit(
        [&](auto& a) {
          using A = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<A, panes::adjusted::WriteBytes>) {
            sent = senders_.send_to_pty_writer(
                PtyWriteInstruction(pty_write_instr::Write{to_bytes(a.bytes), id.id, std::nullopt}));
          } else if constexpr (std::is_same_v<A, panes::adjusted::RerunCommand>) {
            terminals_awaiting_resize_.insert(id.id);
            sent = senders_.send_to_pty(
                PtyInstruction(pty_instr::ReRunCommandInPane{id, a.command, std::nullopt}));
            rerender = true;
          } else if constexpr (std::is_same_v<A, panes::adjusted::ClosePane>) {
            close_pane(id, false);
            rerender = true;
          } else if constexpr (std::is_same_v<A, panes::adjusted::DropToShell>) {
            terminals_awaiting_resize_.insert(id.id);
            pty_instr::DropToShellInPane drop;
            drop.pane_id = id;
            drop.shell = settings_.default_shell;
            if (a.cwd) drop.working_dir = std::filesystem::path(*a.cwd);
            sent = senders_.send_to_pty(PtyInstruction(std::move(drop)));
            rerender = true;
          }
        },
        *adjusted);
    if (!sent) return Err(context(std::move(sent.error()), ctx));
    return rerender;
  }
  const std::uint32_t plugin = pane->plugin_runtime_id().value_or(id.id);
  if (auto* k = std::get_if<panes::adjusted::KeyToPlugin>(&*adjusted)) {
    std::vector<std::tuple<std::optional<std::uint32_t>, std::optional<ClientId>, Event>> events;
    events.emplace_back(plugin, client, Event{ev::Key{k->key}});
    auto sent = senders_.send_to_plugin(PluginInstruction(plugin_instr::Update{std::move(events)}));
    if (!sent) return Err(context(std::move(sent.error()), ctx));
  }
  return false;
}

Result<bool> Tab::write_to_terminals_on_current_tab(const std::optional<KeyWithModifier>& key, std::string_view bytes,
                                                    bool kitty, ClientId client) {
  bool any = false;
  for (PaneId id : get_static_and_floating_pane_ids()) {
    if (id.is_plugin()) continue;
    auto r = write_to_pane_id(key, bytes, kitty, id, client);
    if (!r) return Err(context(std::move(r.error()), "failed to write to terminals on current tab"));
    any = any || *r;
  }
  return any;
}

Status Tab::paste_to_pane_id(std::string_view bytes, PaneId id) {
  for (std::string_view part : {std::string_view("\x1b[200~"), bytes, std::string_view("\x1b[201~")}) {
    auto r = write_to_pane_id(std::nullopt, part, false, id, std::nullopt);
    if (!r) return Err(std::move(r.error()));
  }
  return Ok();
}

Status Tab::update_input_modes() {
  auto plugins = get_plugin_ids();
  std::vector<std::tuple<std::optional<std::uint32_t>, std::optional<ClientId>, Event>> events;
  for (ClientId c : *cells_.connected_clients) {
    auto it = cells_.mode_info->find(c);
    ModeInfo m = it == cells_.mode_info->end() ? default_mode_info_ : it->second;
    m.shell = settings_.default_shell;
    m.editor = settings_.default_editor;
    m.web_clients_allowed = settings_.web_clients_allowed;
    m.web_sharing = settings_.web_sharing;
    auto marking = shared_.marking_pane_group->find(c);
    m.currently_marking_pane_group =
        marking == shared_.marking_pane_group->end() ? std::nullopt : std::optional<bool>(marking->second);
    m.web_server_ip = settings_.web_server_ip;
    m.web_server_port = settings_.web_server_port;
    auto web = shared_.session_clients->find(c);
    m.is_web_client = web == shared_.session_clients->end() ? std::nullopt : std::optional<bool>(web->second);
    m.web_server_capability = true;
    for (std::uint32_t p : plugins) events.emplace_back(p, c, Event{ev::ModeUpdate{m}});
  }
  if (events.empty()) return Ok();
  auto sent = senders_.send_to_plugin(PluginInstruction(plugin_instr::Update{std::move(events)}));
  if (!sent) return Err(context(std::move(sent.error()), "failed to update plugins with mode info"));
  return Ok();
}

// ------------------------------------------------------------------ output

Result<bool> Tab::handle_pty_bytes(std::uint32_t terminal_id, std::string bytes) {
  const std::string ctx = "failed to handle pty bytes from fd " + std::to_string(terminal_id);
  if (is_pending) {
    pending_instructions.emplace_back(buffered::PaneOutput{terminal_id, std::move(bytes)});
    return false;
  }
  Pane* pane = find_terminal(terminal_id);
  if (pane && pane->is_scrolled()) {
    auto& held = pending_vte_events_[terminal_id];
    held.push_back(std::move(bytes));
    if (held.size() < MAX_PENDING_VTE_EVENTS) return false;
    pane->clear_scroll();
    if (auto r = process_pending_vte_events(terminal_id); !r) return Err(context(std::move(r.error()), ctx));
    return true;
  }
  if (auto r = process_pty_bytes(terminal_id, bytes); !r) return Err(context(std::move(r.error()), ctx));
  return true;
}

Status Tab::process_pty_bytes(std::uint32_t terminal_id, std::string_view bytes) {
  const std::string ctx = "failed to process pty bytes from pid " + std::to_string(terminal_id);
  Pane* pane = find_terminal(terminal_id);
  if (!pane) return Ok();
  if (terminals_awaiting_resize_.erase(terminal_id)) {
    if (auto told = tell_pane_size(*pane); !told) return Err(context(std::move(told.error()), ctx));
  }
  if (!bytes.empty()) pane->handle_pty_bytes(bytes);
  auto replies = pane->drain_messages_to_pty();
  auto queries = pane->drain_forwarded_queries();
  if (!queries.empty()) pane->arm_forward_pause();
  auto clipboard = pane->drain_clipboard_update();
  auto notifications = pane->drain_desktop_notifications();
  auto cwd = pane->drain_osc7_cwd();
  for (auto& reply : replies) {
    auto sent = senders_.send_to_pty_writer(
        PtyWriteInstruction(pty_write_instr::Write{to_bytes(reply), terminal_id, std::nullopt}));
    if (!sent) {
      return Err(context(context(std::move(sent.error()), "failed to write to pane with id " +
                                                              PaneId::terminal(terminal_id).debug()),
                         ctx));
    }
  }
  for (const auto& q : queries) {
    (void)senders_.send_to_screen(ScreenInstruction(
        screen_instr::ForwardHostQuery{PaneId::terminal(terminal_id), std::make_shared<panes::HostQuery>(q)}));
  }
  if (clipboard) {
    if (auto r = write_selection_to_clipboard(*clipboard); !r) return Err(context(std::move(r.error()), ctx));
  }
  if (!notifications.empty()) {
    if (auto r = forward_desktop_notifications(terminal_id, notifications); !r) return Err(context(std::move(r.error()), ctx));
  }
  if (cwd) (void)senders_.send_to_pty(PtyInstruction(pty_instr::NotifyCwdFromOsc7{terminal_id, std::filesystem::path(*cwd)}));
  return Ok();
}

std::string namespace_notification_id(std::uint32_t terminal_id, std::string_view metadata) {
  auto split = [](std::string_view s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
      size_t at = s.find(sep, start);
      out.emplace_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
      if (at == std::string_view::npos) return out;
      start = at + 1;
    }
  };
  auto join = [](const std::vector<std::string>& items) {
    std::string s;
    for (size_t i = 0; i < items.size(); ++i) s += (i ? ":" : "") + items[i];
    return s;
  };
  bool has_id = false, has_actions = false, report = false, query = false;
  auto items = split(metadata, ':');
  for (auto& item : items) {
    if (item.rfind("i=", 0) == 0) has_id = true;
    if (item.rfind("a=", 0) == 0) {
      has_actions = true;
      const std::string value = item.substr(2);
      auto actions = split(value, ',');
      if (std::find(actions.begin(), actions.end(), "report") != actions.end()) {
        report = true;
      } else {
        item = "a=" + value + ",report";
        report = false;
      }
    }
    if (item == "p=?") query = true;
  }
  const std::string flags = std::string(report ? "r" : "") + (query ? "q" : "");
  const std::string prefix = "i=p" + std::to_string(terminal_id) + flags + ".";
  auto second = split(join(items), ':');
  for (auto& item : second)
    if (item.rfind("i=", 0) == 0) item = prefix + item.substr(2);
  std::string out = join(second);
  if (!has_id) out = prefix + ":" + out;
  if (!has_actions) out += ":a=report";
  return out;
}

Status Tab::forward_desktop_notifications(std::uint32_t terminal_id,
                                          const std::vector<std::pair<std::string, std::string>>& notifications) {
  // Read-only web viewers never receive notifications: they may not act on
  // the desktop of the session's owner.
  std::set<ClientId> clients;
  for (const auto& [c, is_web] : *shared_.session_clients)
    if (!is_web) clients.insert(c);
  output::Output out;
  out.add_clients(clients, shared_.resources.link_handler, std::nullopt);
  for (const auto& [body, terminator] : notifications) {
    const size_t semi = body.find(';');
    const std::string_view meta = std::string_view(body).substr(0, semi);
    const std::string tail = semi == std::string::npos ? std::string() : body.substr(semi);
    out.add_pre_vte_instruction_to_multiple_clients(
        clients, "\x1b]99;" + namespace_notification_id(terminal_id, meta) + tail + terminator);
  }
  auto texts = out.serialize();
  if (!texts) return Err(context(std::move(texts.error()), "failed to forward desktop notifications to host terminal"));
  auto sent = senders_.send_to_server(ServerInstruction(server_instr::Render{std::move(*texts)}));
  if (!sent) return Err(context(std::move(sent.error()), "failed to forward desktop notifications to host terminal"));
  return Ok();
}

Status Tab::process_pending_vte_events(std::uint32_t terminal_id) {
  auto it = pending_vte_events_.find(terminal_id);
  if (it == pending_vte_events_.end()) return Ok();
  std::vector<std::string> chunks = std::move(it->second);
  it->second.clear();
  for (const auto& chunk : chunks) {
    if (auto r = process_pty_bytes(terminal_id, chunk); !r) {
      return Err(context(std::move(r.error()), "failed to process pending vte events"));
    }
  }
  return Ok();
}

Status Tab::apply_buffered_instructions() {
  auto queued = std::move(pending_instructions);
  pending_instructions.clear();
  for (auto& instruction : queued) {
    Status r = Ok();
    std::visit(
        [&](auto& i) {
          using I = std::decay_t<decltype(i)>;
          if constexpr (std::is_same_v<I, buffered::PaneOutput>) {
            auto h = handle_pty_bytes(i.terminal_id, std::move(i.bytes));
            if (!h) r = Err(std::move(h.error()));
          } else if constexpr (std::is_same_v<I, buffered::MarkSelectable>) {
            if (Pane* p = get_pane_with_id(i.pane_id)) p->set_selectable(i.selectable);
          } else {
            hold_pane(i.pane_id, i.exit_status, i.first_run, i.command);
          }
        },
        instruction);
    if (!r) return r;
  }
  return Ok();
}

Status Tab::clear_active_terminal_scroll(ClientId client) {
  Pane* p = get_active_pane(client);
  if (!p) return Ok();
  p->clear_scroll();
  return process_pending_vte_events(p->pid().id);
}

// ---------------------------------------------------------------- clipboard

namespace {

CopyDestination destination_of(const ClipboardProvider& p) {
  if (std::holds_alternative<CopyCommand>(p.value)) return CopyDestination::Command;
  return std::get<Clipboard>(p.value) == Clipboard::Primary ? CopyDestination::Primary : CopyDestination::System;
}

}  // namespace

Status Tab::write_selection_to_clipboard(const std::string& text) {
  const std::string ctx = "failed to write selection to clipboard";
  // Browser viewers never get the clipboard: a read-only viewer must not set
  // the desktop clipboard of the machine it runs on.
  std::set<ClientId> clients;
  for (ClientId c : *cells_.connected_clients) {
    auto web = shared_.session_clients->find(c);
    if (web == shared_.session_clients->end() || !web->second) clients.insert(c);
  }
  output::Output out;
  out.add_clients(clients, shared_.resources.link_handler, std::nullopt);
  const auto& provider = settings_.clipboard_provider;
  if (const auto* command = std::get_if<CopyCommand>(&provider.value)) {
    command->set(text);
  } else {
    out.add_pre_vte_instruction_to_multiple_clients(clients, osc52_sequence(text));
  }
  auto texts = out.serialize();
  if (!texts) return Err(context(std::move(texts.error()), ctx));
  if (!texts->empty()) {
    auto sent = senders_.send_to_server(ServerInstruction(server_instr::Render{std::move(*texts)}));
    if (!sent) return Err(context(std::move(sent.error()), ctx));
  }
  std::vector<std::tuple<std::optional<std::uint32_t>, std::optional<ClientId>, Event>> events;
  events.emplace_back(std::nullopt, std::nullopt, Event{ev::CopyToClipboard{destination_of(provider)}});
  if (auto sent = senders_.send_to_plugin(PluginInstruction(plugin_instr::Update{std::move(events)})); !sent) {
    spdlog::error("{}", context(std::move(sent.error()), "failed to notify plugins about new clipboard event").debug());
  }
  return Ok();
}

Status Tab::copy_text_to_clipboard(const std::string& text) {
  if (auto r = write_selection_to_clipboard(text); !r) return Err(context(std::move(r.error()), "failed to write text to clipboard"));
  std::vector<std::tuple<std::optional<std::uint32_t>, std::optional<ClientId>, Event>> events;
  events.emplace_back(std::nullopt, std::nullopt, Event{ev::CopyToClipboard{destination_of(settings_.clipboard_provider)}});
  if (auto sent = senders_.send_to_plugin(PluginInstruction(plugin_instr::Update{std::move(events)})); !sent) {
    spdlog::error("{}", context(std::move(sent.error()), "failed to inform plugins about clipboard copy").debug());
  }
  return Ok();
}

// ---------------------------------------------------------------- rendering

Status Tab::render(output::Output& output, std::optional<ClientId> extra_client) {
  std::set<ClientId> clients = *cells_.connected_clients;
  if (extra_client) clients.insert(*extra_client);
  if (clients.empty()) return Ok();
  bool any_active = false;
  for (ClientId c : clients) any_active = any_active || tiled_panes_->get_active_pane_id(c).has_value();
  if (!any_active) return Ok();

  for (ClientId c : *cells_.connected_clients) {
    auto sent = senders_.send_to_pty(PtyInstruction(pty_instr::UpdateActivePane{get_active_pane_id(c), c}));
    if (!sent) {
      return Err(context(context(std::move(sent.error()), "failed to update active pane for client " + std::to_string(c)),
                         "failed to render tab"));
    }
  }
  auto stack = floating_panes_->stack();
  if (stack && floating_panes_->show_panes && stack->layers.empty()) stack.reset();
  output.add_clients(clients, shared_.resources.link_handler, stack);
  panes::TiledRenderArgs args;
  args.floating_panes_are_visible = floating_panes_->show_panes;
  args.mouse_hover_pane_id = hover_pane_by_client_;
  args.pane_groups = shared_.pane_groups->client_groups();
  args.extra_client = extra_client;
  args.focus_marker_flags = hover_mark_by_client_;
  if (auto r = tiled_panes_->render(output, args); !r) {
    return Err(context(std::move(r.error()), "failed to render tab"));
  }
  if (auto r = floating_panes_->render(output, extra_client, hover_mark_by_client_, hover_pane_by_client_); !r) {
    return Err(context(context(std::move(r.error()), "failed to render output"), "failed to render tab"));
  }

  const auto& z_order = floating_panes_->z_indices();
  for (ClientId c : *cells_.connected_clients) {
    std::optional<PaneId> active;
    if (floating_panes_->show_panes) active = floating_panes_->active_panes.get(c);
    if (!active) active = tiled_panes_->get_active_pane_id(c);
    Pane* pane = nullptr;
    if (active) {
      pane = floating_panes_->get_pane(*active);
      if (!pane) pane = tiled_panes_->get_pane(*active);
    }
    if (!pane) {
      output.add_post_vte_instruction_to_client(c, "\x1b[?25l");
      continue;
    }
    auto cursor = pane->cursor_coordinates(c);
    if (!cursor) {
      output.add_post_vte_instruction_to_client(c, "\x1b[?25l");
      continue;
    }
    const size_t x = pane->x() + cursor->column, y = pane->y() + cursor->line;
    output.cursor_position = std::pair{x, y};
    bool covered = false;
    if (output.floating_panes_stack) {
      const auto& layers = output.floating_panes_stack->layers;
      size_t from = 0;
      if (auto own = get_active_pane_id(c)) {
        auto at = std::find(z_order.begin(), z_order.end(), *own);
        if (at != z_order.end()) from = static_cast<size_t>(at - z_order.begin()) + 1;
      }
      for (size_t i = from; i < layers.size() && !covered; ++i) {
        const PaneGeom& g = layers[i];
        const size_t right = g.cols.inner ? g.x + g.cols.inner - 1 : g.x;
        const size_t bottom = g.rows.inner ? g.y + g.rows.inner - 1 : g.y;
        covered = x >= g.x && x <= right && y >= g.y && y <= bottom;
      }
    }
    if (pane->is_mid_frame()) {
      cursor_positions_and_shapes_.erase(c);
      continue;
    }
    if (covered) {
      output.add_post_vte_instruction_to_client(c, "\x1b[?25l");
      continue;
    }
    if (!cursor->visible) {
      output.add_post_vte_instruction_to_client(
          c, "\x1b[?25l\x1b[" + std::to_string(y + 1) + ";" + std::to_string(x + 1) + "H");
      continue;
    }
    CursorSent now{x, y, pane->cursor_shape_csi()};
    auto known = cursor_positions_and_shapes_.find(c);
    if (known == cursor_positions_and_shapes_.end() || !(known->second == now) || output.has_pending_output()) {
      output.add_post_vte_instruction_to_client(c, "\x1b[?25h\x1b[" + std::to_string(y + 1) + ";" +
                                                       std::to_string(x + 1) + "H\x1b[m" + now.shape);
      cursor_positions_and_shapes_[c] = now;
    }
  }

  bool draws = false;
  for (const auto& [c, chunks] : output.character_chunks) draws = draws || !chunks.empty();
  for (const auto& [c, images] : output.sixel_chunks) draws = draws || !images.empty();
  if (!draws) return Ok();
  if (extra_client) {
    output.add_pre_vte_instruction_to_client(*extra_client, "\x1b[?25l");
    return Ok();
  }
  output.add_pre_vte_instruction_to_multiple_clients(*cells_.connected_clients, "\x1b[?25l");
  if (should_clear_display_before_rendering) {
    bool mid_frame = false;
    for (PaneId id : pane_ids_of(*tiled_panes_)) {
      if (!tiled_panes_->panes_to_hide().count(id)) mid_frame = mid_frame || tiled_panes_->get_pane(id)->is_mid_frame();
    }
    for (const auto& [id, pane] : floating_panes_->panes()) {
      if (floating_panes_->show_panes || floating_panes_->held_on_top(*pane)) mid_frame = mid_frame || pane->is_mid_frame();
    }
    if (mid_frame) {
      set_force_render();
    } else {
      output.add_pre_vte_instruction_to_multiple_clients(*cells_.connected_clients, "\x1b[m\x1b[2J");
      should_clear_display_before_rendering = false;
    }
  }
  return Ok();
}

void Tab::set_force_render() {
  tiled_panes_->set_force_render();
  floating_panes_->set_force_render();
}

// ------------------------------------------------------ clients, visibility

void Tab::focus_front_facing_tiled_pane(PaneId fallback, ClientId client) {
  PaneId candidate = tiled_panes_->get_active_pane_id(client).value_or(fallback);
  tiled_panes_->focus_pane(candidate, client);
}

Status Tab::add_client(ClientId client, std::optional<ModeInfo> mode) {
  std::optional<ClientId> other;
  for (ClientId c : *cells_.connected_clients)
    if (c != client) {
      other = c;
      break;
    }
  if (other) {
    if (auto active = tiled_panes_->get_active_pane_id(*other)) focus_front_facing_tiled_pane(*active, client);
  } else {
    auto ids = get_tiled_pane_ids();
    if (ids.empty()) return Ok();
    std::vector<PaneId> visible;
    for (PaneId id : ids)
      if (!tiled_panes_->panes_to_hide().count(id)) visible.push_back(id);
    if (visible.empty()) {
      return Err(Error::msg("failed to acquire id of focused pane while adding client " + std::to_string(client)));
    }
    PaneId pick = visible.front();
    if (focus_pane_id && std::find(visible.begin(), visible.end(), *focus_pane_id) != visible.end()) pick = *focus_pane_id;
    focus_front_facing_tiled_pane(pick, client);
  }
  cells_.connected_clients->insert(client);
  (*cells_.mode_info)[client] = mode ? *mode : default_mode_info_;
  should_clear_display_before_rendering = true;
  set_force_render();
  return Ok();
}

Status Tab::add_multiple_clients(const std::vector<std::pair<ClientId, ModeInfo>>& clients) {
  for (const auto& [c, mode] : clients) {
    if (auto r = add_client(c, std::nullopt); !r) return Err(context(std::move(r.error()), "failed to add clients"));
    (*cells_.mode_info)[c] = mode;
  }
  return Ok();
}

std::vector<std::pair<ClientId, ModeInfo>> Tab::drain_connected_clients(
    const std::optional<std::vector<ClientId>>& clients) {
  std::vector<ClientId> ids;
  if (clients) {
    ids = *clients;
  } else {
    ids.assign(cells_.connected_clients->begin(), cells_.connected_clients->end());
    cells_.connected_clients->clear();
  }
  std::vector<std::pair<ClientId, ModeInfo>> out;
  for (ClientId c : ids) {
    auto it = cells_.mode_info->find(c);
    ModeInfo m = default_mode_info_;
    if (it != cells_.mode_info->end()) {
      m = std::move(it->second);
      cells_.mode_info->erase(it);
    }
    cells_.connected_clients->erase(c);
    out.emplace_back(c, std::move(m));
  }
  return out;
}

Status Tab::visible(bool is_visible) {
  std::vector<std::tuple<std::optional<std::uint32_t>, std::optional<ClientId>, Event>> events;
  for (std::uint32_t p : get_plugin_ids()) events.emplace_back(p, std::nullopt, Event{ev::Visible{is_visible}});
  auto sent = senders_.send_to_plugin(PluginInstruction(plugin_instr::Update{std::move(events)}));
  if (!sent) {
    return Err(context(std::move(sent.error()),
                       std::string("failed to set visibility of tab to ") + (is_visible ? "true" : "false")));
  }
  if (is_visible) {
    should_clear_display_before_rendering = true;
    set_force_render();
  } else {
    hover_pane_by_client_.clear();
  }
  return Ok();
}

Status Tab::resize_whole_tab(Size new_size) {
  size = new_size;
  *cells_.display_area = new_size;
  *cells_.viewport = Viewport{0, 0, new_size.rows, new_size.cols};
  const auto fullscreen = tiled_panes_->fullscreen_is_active();
  if (fullscreen) tiled_panes_->unset_fullscreen();
  floating_panes_->resize(new_size);
  if (floating_panes_->resize_effects_enabled) {
    for (const auto& [id, pane] : floating_panes_->panes()) {
      if (auto told = tell_pane_size(*pane); !told) {
        return Err(context(context(std::move(told.error()), "failed to resize PTY in pane " + id.debug()),
                           "failed to resize whole tab (id " + std::to_string(this->id) + ")"));
      }
    }
  }
  tiled_panes_->resize(new_size);
  for (PaneId id : pane_ids_of(*tiled_panes_)) {
    Pane* p = tiled_panes_->get_pane(id);
    if (auto told = tell_pane_size(*p); !told) {
      const std::string what = id.is_plugin() ? "failed to resize plugin " : "failed to resize PTY in pane ";
      return Err(context(std::move(told.error()), what + std::to_string(id.id)));
    }
  }
  should_clear_display_before_rendering = true;
  floating_panes_->set_force_render();
  if (fullscreen && tiled_panes_->get_pane(*fullscreen)) tiled_panes_->toggle_pane_fullscreen(*fullscreen);
  return Ok();
}

}  // namespace korrin::tab
