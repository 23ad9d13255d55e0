#include "screen.hpp"

#include <spdlog/spdlog.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "background_job.hpp"
#include "os_input_output.hpp"
#include "plugins/plugin_instruction.hpp"
#include "pty_instruction.hpp"
#include "pty_write_instruction.hpp"
#include "panes/marrowick_functions.hpp"
#include "screen_instruction.hpp"
#include "server_instruction.hpp"
#include "shared.hpp"
#include "text_util.hpp"

namespace korrin::screen {

using panes::Pane;

namespace {

void non_fatal(const Error& e) { spdlog::error("{}", e.context("a non-fatal error occured").debug()); }

}  // namespace

// ------------------------------------------------------------ delayed sends

struct DelayedSender::Impl {
  ThreadSenders senders;
  std::mutex lock;
  std::condition_variable wake;
  std::multimap<std::chrono::steady_clock::time_point, std::uint32_t> due;
  bool stop = false;
  std::thread worker;

  void run() {
    std::unique_lock<std::mutex> guard(lock);
    while (!stop) {
      if (due.empty()) {
        wake.wait(guard);
        continue;
      }
      auto next = due.begin()->first;
      if (wake.wait_until(guard, next) == std::cv_status::timeout || std::chrono::steady_clock::now() >= next) {
        while (!due.empty() && due.begin()->first <= std::chrono::steady_clock::now()) {
          const std::uint32_t token = due.begin()->second;
          due.erase(due.begin());
          guard.unlock();
          (void)senders.send_to_screen(ScreenInstruction(screen_instr::ForwardedReplyFromHost{token, {}}));
          guard.lock();
        }
      }
    }
  }
};

DelayedSender::DelayedSender(ThreadSenders senders) : impl_(std::make_unique<Impl>()) {
  impl_->senders = std::move(senders);
  impl_->worker = std::thread([this] { impl_->run(); });
}

DelayedSender::~DelayedSender() {
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->stop = true;
  }
  impl_->wake.notify_all();
  impl_->worker.join();
}

void DelayedSender::empty_reply_after(std::chrono::milliseconds delay, std::uint32_t token) {
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->due.emplace(std::chrono::steady_clock::now() + delay, token);
  }
  impl_->wake.notify_all();
}

// ------------------------------------------------------------------- screen

Screen::Screen(ThreadSenders senders, Size size, ScreenSettings settings, ModeInfo default_mode_info,
               std::string session_name_)
    : session_name(std::move(session_name_)),
      senders_(std::move(senders)),
      size_(size),
      settings_(std::move(settings)),
      default_mode_info_(std::move(default_mode_info)),
      forward_timer_(std::make_unique<DelayedSender>(senders_)) {
  if (settings_.copy_command) {
    settings_.tab.clipboard_provider = tab::ClipboardProvider{tab::CopyCommand::from_command_line(*settings_.copy_command)};
  }
}

Result<size_t> Screen::new_tab(std::optional<std::string> name, std::optional<ClientId> client) {
  if (next_tab_index_ == SIZE_MAX) return Err(Error::msg("stable tab ID space exhausted"));
  const size_t index = next_tab_index_++;
  auto tab = std::make_unique<Tab>(index, tabs_.size(), name.value_or(""), size_, settings_.tab, shared_, senders_,
                                   default_mode_info_, mode_info_);
  tab->is_pending = true;
  if (client) {
    ClientId chosen = *client;
    if (!active_tab_indices_.count(chosen) && !active_tab_indices_.empty()) chosen = active_tab_indices_.begin()->first;
    (void)chosen;
  }
  tabs_.emplace(index, std::move(tab));
  return index;
}

Status Screen::apply_layout_to_tab(size_t tab_index, const TiledPaneLayout& layout,
                                   std::vector<std::pair<std::uint32_t, std::optional<Run>>> terminals,
                                   std::optional<ClientId> client, PluginIdsByRun plugin_ids) {
  const std::string ctx = "failed to apply layout to tab " + std::to_string(tab_index);
  Tab* tab = get_indexed_tab(tab_index);
  if (!tab) return Err(Error::msg("failed to find tab with ID: " + std::to_string(tab_index)).context(ctx));
  if (auto r = tab->apply_layout(layout, std::move(terminals), client, std::move(plugin_ids)); !r) {
    return Err(std::move(r.error()).context(ctx));
  }
  tab->is_pending = false;
  if (auto r = tab->apply_buffered_instructions(); !r) non_fatal(r.error());
  // The requesting client (or every client when the session has no other
  // tab) looks at the new tab.
  std::vector<ClientId> movers;
  if (client) {
    // A client whose first tab this is gets attached by it.
    shared_.session_clients->try_emplace(*client, false);
    has_connected_clients->store(true, std::memory_order_relaxed);
    movers.push_back(*client);
  }
  if (movers.empty() && tabs_.size() == 1) {
    for (const auto& [c, web] : *shared_.session_clients) movers.push_back(c);
  }
  for (ClientId c : movers) {
    if (auto it = active_tab_indices_.find(c); it != active_tab_indices_.end()) {
      if (Tab* old = get_indexed_tab(it->second)) {
        old->drain_connected_clients(std::vector<ClientId>{c});
        tab_history_[c].push_back(it->second);
      }
    }
    active_tab_indices_[c] = tab_index;
    auto mode = mode_info_.count(c) ? mode_info_.at(c) : default_mode_info_;
    if (auto r = tab->add_client(c, mode); !r) return Err(std::move(r.error()).context(ctx));
  }
  if (auto r = recompute_tab_size(tab_index); !r) non_fatal(r.error());
  (void)tab->update_input_modes();
  render();
  return Ok();
}

Result<Tab*> Screen::get_active_tab(ClientId client) {
  auto it = active_tab_indices_.find(client);
  if (it == active_tab_indices_.end()) return Err(Error::msg("active tab not found for client " + std::to_string(client)));
  Tab* t = get_indexed_tab(it->second);
  if (!t) return Err(Error::msg("active tab " + std::to_string(it->second) + " does not exist"));
  return t;
}

Tab* Screen::get_indexed_tab(size_t tab_index) {
  auto it = tabs_.find(tab_index);
  return it == tabs_.end() ? nullptr : it->second.get();
}

Tab* Screen::tab_with_pane(PaneId pane) {
  for (auto& [index, tab] : tabs_)
    if (tab->has_pane_with_pid(pane)) return tab.get();
  return nullptr;
}

std::optional<ClientId> Screen::get_first_client_id() const {
  if (active_tab_indices_.empty()) return std::nullopt;
  return active_tab_indices_.begin()->first;
}

Status Screen::add_client(ClientId client, bool is_web_client) {
  (*shared_.session_clients)[client] = is_web_client;
  has_connected_clients->store(true, std::memory_order_relaxed);
  if (!owning_interactive_client_) owning_interactive_client_ = client;
  if (tabs_.empty()) return Err(Error::msg("Can't find a valid tab to attach client to!"));
  size_t index;
  std::optional<ClientId> other;
  for (const auto& [c, t] : active_tab_indices_)
    if (c != client) {
      other = c;
      break;
    }
  if (other) {
    index = active_tab_indices_.at(*other);
    for (const auto& [c, history] : tab_history_)
      if (c != client) {
        tab_history_[client] = history;
        break;
      }
  } else if (tabs_.count(reattach_tab_index)) {
    index = reattach_tab_index;
  } else if (tabs_.count(0)) {
    index = 0;
  } else {
    index = tabs_.begin()->first;
  }
  const std::string ctx = "failed to attach client " + std::to_string(client) + " to tab with index " + std::to_string(index);
  active_tab_indices_[client] = index;
  Tab* tab = get_indexed_tab(index);
  if (!tab) return Err(Error::msg(ctx));
  if (auto r = tab->add_client(client, std::nullopt); !r) return Err(std::move(r.error()).context(ctx));
  if (auto r = recompute_tab_size(index); !r) return Err(std::move(r.error()).context(ctx));
  return Ok();
}

void Screen::remove_client(ClientId client) {
  if (auto it = active_tab_indices_.find(client); it != active_tab_indices_.end()) {
    if (Tab* t = get_indexed_tab(it->second)) t->drain_connected_clients(std::vector<ClientId>{client});
    const size_t index = it->second;
    active_tab_indices_.erase(it);
    (void)recompute_tab_size(index);
  }
  shared_.session_clients->erase(client);
  client_sizes_.erase(client);
  mode_info_.erase(client);
  if (owning_interactive_client_ == client) owning_interactive_client_.reset();
  has_connected_clients->store(!shared_.session_clients->empty(), std::memory_order_relaxed);
}

std::optional<size_t> Screen::first_tab_at_position(size_t position) const {
  for (const auto& [index, tab] : tabs_)
    if (tab->position == position) return index;
  return std::nullopt;
}

Status Screen::switch_active_tab(size_t new_position, ClientId client) {
  return switch_active_tab(new_position, std::nullopt, true, client);
}

Status Screen::switch_active_tab(size_t new_position, std::optional<Direction> direction, bool update_mode_infos,
                                 ClientId client) {
  auto target = first_tab_at_position(new_position);
  if (!target) return Ok();
  auto current = active_tab_indices_.find(client);
  if (current == active_tab_indices_.end() || current->second == *target) return Ok();
  std::vector<ClientId> movers{client};
  if (settings_.session_is_mirrored) {
    movers.clear();
    for (const auto& [c, t] : active_tab_indices_) movers.push_back(c);
  }
  const std::string ctx = "Failed to switch to active tab at position " + std::to_string(new_position) +
                          " for client id: " + std::to_string(client);
  std::set<size_t> left;
  Tab* next = get_indexed_tab(*target);
  for (ClientId c : movers) {
    const size_t from = active_tab_indices_.at(c);
    if (from == *target) continue;
    left.insert(from);
    Tab* old = get_indexed_tab(from);
    std::vector<std::pair<ClientId, ModeInfo>> moved;
    if (old) moved = old->drain_connected_clients(std::vector<ClientId>{c});
    auto& history = tab_history_[c];
    history.erase(std::remove(history.begin(), history.end(), *target), history.end());
    history.push_back(from);
    active_tab_indices_[c] = *target;
    if (auto r = next->add_multiple_clients(moved); !r) return Err(std::move(r.error()).context(ctx));
    if (update_mode_infos) (void)next->update_input_modes();
    if (direction) {
      if (next->are_floating_panes_visible()) {
        next->floating_panes().focus_pane_on_edge(*direction, c);
      } else if (next->has_selectable_panes() && !next->tiled_panes().fullscreen_is_active()) {
        next->tiled_panes().focus_pane_on_edge(*direction, c);
      }
    }
    if (old && old->connected_clients().empty()) {
      if (auto r = old->visible(false); !r) return Err(std::move(r.error()).context(ctx));
    }
  }
  next->set_force_render();
  if (auto r = next->visible(true); !r) return Err(std::move(r.error()).context(ctx));
  next->has_bell_notification = false;
  (void)senders_.send_to_background_jobs(
      background_jobs::BackgroundJob(background_jobs::job::StopFlashTabBell{*target}));
  for (size_t from : left) {
    if (auto r = recompute_tab_size(from); !r) return Err(std::move(r.error()).context(ctx));
  }
  if (auto r = recompute_tab_size(*target); !r) return Err(std::move(r.error()).context(ctx));
  if (auto r = log_and_report_session_state(); !r) return Err(std::move(r.error()).context(ctx));
  render();
  return Ok();
}

Status Screen::switch_tab_next(ClientId client) {
  if (!active_tab_indices_.count(client)) {
    if (active_tab_indices_.empty()) return Ok();
    client = active_tab_indices_.begin()->first;
  }
  auto tab = get_active_tab(client);
  if (!tab) return Ok();
  const size_t n = tabs_.size();
  return switch_active_tab(n == 0 ? 0 : ((*tab)->position + 1) % n, client);
}

Status Screen::switch_tab_prev(ClientId client) {
  if (!active_tab_indices_.count(client)) {
    if (active_tab_indices_.empty()) return Ok();
    client = active_tab_indices_.begin()->first;
  }
  auto tab = get_active_tab(client);
  if (!tab) return Ok();
  const size_t p = (*tab)->position;
  return switch_active_tab(p == 0 ? (tabs_.empty() ? 0 : tabs_.size() - 1) : p - 1, client);
}

void Screen::renumber_positions() {
  std::vector<Tab*> ordered;
  for (auto& [i, t] : tabs_) ordered.push_back(t.get());
  std::stable_sort(ordered.begin(), ordered.end(), [](Tab* a, Tab* b) { return a->position < b->position; });
  for (size_t p = 0; p < ordered.size(); ++p) ordered[p]->position = p;
}

Status Screen::close_tab_by_id(size_t tab_index) {
  auto it = tabs_.find(tab_index);
  if (it == tabs_.end()) return Err(Error::msg("failed to find tab with ID: " + std::to_string(tab_index)));
  std::unique_ptr<Tab> tab = std::move(it->second);
  tabs_.erase(it);
  for (PaneId id : tab->get_all_pane_ids()) {
    (void)senders_.send_to_pty(PtyInstruction(pty_instr::ClosePane{id, std::nullopt}));
  }
  auto clients = tab->drain_connected_clients(std::nullopt);
  renumber_positions();
  for (auto& [c, history] : tab_history_) history.erase(std::remove(history.begin(), history.end(), tab_index), history.end());
  if (tabs_.empty()) {
    for (auto& [c, mode] : clients) active_tab_indices_.erase(c);
    return Ok();
  }
  for (auto& [c, mode] : clients) {
    size_t next = tabs_.begin()->first;
    auto& history = tab_history_[c];
    while (!history.empty()) {
      if (tabs_.count(history.back())) {
        next = history.back();
        history.pop_back();
        break;
      }
      history.pop_back();
    }
    active_tab_indices_[c] = next;
    Tab* t = get_indexed_tab(next);
    if (auto r = t->add_multiple_clients({{c, mode}}); !r) non_fatal(r.error());
    (void)t->visible(true);
    (void)recompute_tab_size(next);
  }
  render();
  return Ok();
}

void Screen::set_client_size(ClientId client, Size size) {
  client_sizes_[client] = size;
  if (auto it = active_tab_indices_.find(client); it != active_tab_indices_.end()) {
    if (auto r = recompute_tab_size(it->second); !r) non_fatal(r.error());
  }
}

Status Screen::recompute_tab_size(size_t tab_index) {
  if (active_tab_indices_.empty() || client_sizes_.empty()) return Ok();
  std::optional<Size> smallest;
  for (const auto& [c, index] : active_tab_indices_) {
    if (index != tab_index) continue;
    auto s = client_sizes_.find(c);
    if (s == client_sizes_.end()) continue;
    if (!smallest) {
      smallest = s->second;
    } else {
      smallest->rows = std::min(smallest->rows, s->second.rows);
      smallest->cols = std::min(smallest->cols, s->second.cols);
    }
  }
  if (!smallest) return Ok();
  Tab* tab = get_indexed_tab(tab_index);
  if (!tab || tab->size == *smallest) return Ok();
  if (auto r = tab->resize_whole_tab(*smallest); !r) {
    return Err(std::move(r.error()).context("failed to recompute size for tab " + std::to_string(tab_index)));
  }
  tab->should_clear_display_before_rendering = true;
  tab->set_force_render();
  return Ok();
}

Status Screen::update_active_tab_name(std::string_view bytes, ClientId client) {
  if (!active_tab_indices_.count(client)) {
    if (active_tab_indices_.empty()) return Ok();
    client = active_tab_indices_.begin()->first;
  }
  const std::string ctx = "failed to update active tabs name for client id: " + std::to_string(client);
  if (!panes::is_valid_utf8(bytes)) {
    return Err(Error::msg("failed to construct tab name from buf: " + std::string(bytes)).context(ctx));
  }
  auto tab = get_active_tab(client);
  if (!tab) {
    non_fatal(tab.error().context(ctx));
    return Ok();
  }
  std::string& name = (*tab)->name;
  if (bytes.size() == 1 && (bytes[0] == 127 || bytes[0] == 8)) {
    while (!name.empty()) {
      const unsigned char last = static_cast<unsigned char>(name.back());
      name.pop_back();
      if ((last & 0xC0) != 0x80) break;
    }
  } else if (bytes.size() == 1 && bytes[0] == 0) {
    name.clear();
  } else {
    name += clean_string_from_control_and_linebreak(bytes);
  }
  if (auto r = log_and_report_session_state(); !r) return Err(std::move(r.error()).context(ctx));
  render();
  return Ok();
}

// -------------------------------------------------------------------- panes

Status Screen::new_pane(tab::NewPaneRequest request, std::optional<size_t> tab_index) {
  Tab* tab = nullptr;
  if (tab_index) {
    tab = get_indexed_tab(*tab_index);
  } else if (request.client_id) {
    auto t = get_active_tab(*request.client_id);
    if (t) tab = *t;
  }
  if (!tab && !active_tab_indices_.empty()) tab = get_indexed_tab(active_tab_indices_.begin()->second);
  if (!tab) return Err(Error::msg("failed to find a tab for new pane " + request.pid.debug()));
  if (auto r = tab->new_pane(std::move(request)); !r) return r;
  (void)tab->update_input_modes();
  render();
  return Ok();
}

Status Screen::close_pane(PaneId pane) {
  if (Tab* tab = tab_with_pane(pane)) {
    tab->close_pane(pane, false);
    render();
  }
  return Ok();
}

Status Screen::write_to_active_terminal(const std::optional<KeyWithModifier>& key, std::string_view bytes, bool kitty,
                                        ClientId client) {
  auto tab = get_active_tab(client);
  if (!tab) return Err(std::move(tab.error()));
  auto r = (*tab)->synchronize_is_active ? (*tab)->write_to_terminals_on_current_tab(key, bytes, kitty, client)
                                         : (*tab)->write_to_active_terminal(key, bytes, kitty, client);
  if (!r) return Err(std::move(r.error()));
  if (*r) render();
  return Ok();
}

Status Screen::handle_pty_bytes(std::uint32_t terminal_id, std::string bytes) {
  const PaneId id = PaneId::terminal(terminal_id);
  for (auto& [index, tab] : tabs_) {
    if (!tab->has_pane_with_pid(id)) continue;
    auto r = tab->handle_pty_bytes(terminal_id, std::move(bytes));
    if (!r) return Err(std::move(r.error()));
    if (*r) render();
    return Ok();
  }
  // A pending tab has no panes yet: its output waits in the tab's queue.
  for (auto& [index, tab] : tabs_) {
    if (tab->is_pending) {
      (void)tab->handle_pty_bytes(terminal_id, std::move(bytes));
      return Ok();
    }
  }
  return Ok();
}

// -------------------------------------------------------------------- modes

const ModeInfo& Screen::get_mode_info(ClientId client) const {
  auto it = mode_info_.find(client);
  return it == mode_info_.end() ? default_mode_info_ : it->second;
}

Status Screen::change_mode(ModeInfo mode, ClientId client) {
  auto previous = mode_info_.count(client) ? mode_info_.at(client).mode : default_mode_info_.mode;
  if (previous == InputMode::Scroll && (mode.mode == InputMode::Normal || mode.mode == InputMode::Locked)) {
    if (auto tab = get_active_tab(client); tab) (void)(*tab)->clear_active_terminal_scroll(client);
  }
  mode_info_[client] = mode;
  for (auto& [index, tab] : tabs_) {
    tab->mode_info()[client] = mode;
    (void)tab->update_input_modes();
  }
  render();
  return Ok();
}

// ---------------------------------------------------------------- rendering

void Screen::render() {
  if (shared_.session_clients->empty()) return;
  (void)senders_.send_to_background_jobs(background_jobs::BackgroundJob(background_jobs::job::RenderToClients{}));
}

Status Screen::render_to_clients(const std::set<size_t>& fenced_tab_indices) {
  if (shared_.session_clients->empty()) return Ok();
  replay_cached_plugin_frames();
  if (os_api && !os_api->take_display_resync_clients().empty()) {
    for (auto& [index, tab] : tabs_) {
      tab->should_clear_display_before_rendering = true;
      tab->set_force_render();
    }
  }
  output::Output output(shared_.resources.image_store, shared_.resources.cell_size, settings_.styled_underlines,
                        settings_.osc8_hyperlinks);
  std::vector<size_t> tabs_to_close;
  for (auto& [index, tab] : tabs_) {
    if (tab->is_pending || fenced_tab_indices.count(index)) continue;
    if (tab->get_selectable_tiled_panes_count() == 0) {
      tabs_to_close.push_back(index);
      continue;
    }
    // One tab that fails to draw must not keep the others from their clients.
    if (auto r = tab->render(output, std::nullopt); !r) non_fatal(r.error().context("failed to render screen"));
  }
  auto report = std::move(output.pane_render_report);
  output.pane_render_report = {};
  (void)senders_.send_to_plugin(PluginInstruction(plugin_instr::PaneRenderReport{std::move(report)}));

  const bool has_output = output.has_pending_output();
  const auto [ring, report_state] = process_bells();
  if (ring) {
    for (const auto& [c, index] : active_tab_indices_) output.add_post_vte_instruction_to_client(c, "\x07");
  }
  if (ring || has_output) {
    auto texts = output.serialize();
    if (!texts) return Err(std::move(texts.error()).context("failed to render screen"));
    if (!texts->empty()) (void)senders_.send_to_server(ServerInstruction(server_instr::Render{std::move(*texts)}));
    if (report_state) {
      if (auto r = log_and_report_session_state(); !r) return r;
    }
  }
  for (size_t index : tabs_to_close) {
    if (auto r = close_tab_by_id(index); !r) non_fatal(r.error().context("failed to render screen"));
  }
  if (os_api && os_api->display_resync_pending()) render();
  return Ok();
}

void Screen::replay_cached_plugin_frames() {
  std::set<std::uint32_t> live;
  for (const auto& [index, tab] : tabs_)
    for (std::uint32_t id : tab->get_plugin_ids()) live.insert(id);
  std::erase_if(plugin_render_assets, [&](const auto& entry) { return !live.count(entry.first.first); });
  if (plugin_render_assets.empty()) return;
  for (const auto& [client, index] : active_tab_indices_) {
    Tab* tab = get_indexed_tab(index);
    if (!tab || !tab->connected_clients().count(client)) continue;
    auto replay = [&](Pane& pane) {
      auto runtime = pane.plugin_runtime_id();
      if (!runtime) return;
      auto cached = plugin_render_assets.find({*runtime, client});
      if (cached != plugin_render_assets.end()) pane.replay_cached_plugin_frame(client, cached->second);
    };
    for (PaneId id : tab->get_static_and_floating_pane_ids())
      if (Pane* p = tab->get_pane_with_id(id)) replay(*p);
    for (const auto& [key, entry] : tab->suppressed_panes()) replay(*entry.second);
  }
}

std::pair<bool, bool> Screen::process_bells() {
  auto candidates = [](Tab& tab) {
    std::vector<Pane*> out;
    for (const auto& [id, pane] : tab.tiled_panes().panes())
      if (pane->has_bell()) out.push_back(pane.get());
    for (const auto& [id, pane] : tab.floating_panes().panes())
      if (pane->has_bell()) out.push_back(pane.get());
    return out;
  };
  if (!settings_.visual_bell) {
    bool ring = false;
    for (auto& [index, tab] : tabs_) {
      for (Pane* pane : candidates(*tab)) {
        pane->consume_bell();
        ring = true;
      }
    }
    return {ring, false};
  }
  std::set<size_t> active_tabs;
  for (const auto& [client, index] : active_tab_indices_) active_tabs.insert(index);
  std::vector<PaneId> flash_panes;
  std::vector<size_t> flash_tabs;
  for (auto& [index, tab] : tabs_) {
    const bool active = active_tabs.count(index) != 0;
    std::set<PaneId> focused;
    for (ClientId c : tab->connected_clients())
      if (auto id = tab->get_active_pane_id(c)) focused.insert(*id);
    for (Pane* pane : candidates(*tab)) {
      pane->consume_bell();
      const PaneId id = pane->pid();
      if (!focused.count(id) && !tab->flashing_panes.count(id)) {
        pane->set_bell_notification(true);
        tab->flashing_panes.insert(id);
        flash_panes.push_back(id);
      }
      if (!tab->is_flashing_bell) {
        tab->is_flashing_bell = true;
        flash_tabs.push_back(index);
      }
      if (!active) tab->has_bell_notification = true;
    }
  }
  if (!flash_panes.empty()) {
    (void)senders_.send_to_background_jobs(
        background_jobs::BackgroundJob(background_jobs::job::FlashPaneBell{flash_panes}));
  }
  for (size_t index : flash_tabs) {
    (void)senders_.send_to_background_jobs(background_jobs::BackgroundJob(background_jobs::job::FlashTabBell{index}));
  }
  const bool flashed = !flash_panes.empty() || !flash_tabs.empty();
  return {flashed, flashed};
}

void Screen::stop_flash_pane_bell(const std::vector<PaneId>& panes) {
  for (auto& [index, tab] : tabs_) {
    for (PaneId id : panes) {
      if (!tab->flashing_panes.erase(id)) continue;
      if (Pane* p = tab->get_pane_with_id(id)) p->set_bell_notification(false);
      tab->set_force_render();
    }
  }
  render();
}

void Screen::stop_flash_tab_bell(size_t tab_index) {
  if (Tab* tab = get_indexed_tab(tab_index)) {
    tab->is_flashing_bell = false;
    (void)log_and_report_session_state();
  }
  render();
}

// ------------------------------------------------------------ host queries

void Screen::dispatch_forward(std::uint32_t token, const std::string& bytes) {
  (void)senders_.send_to_server(
      ServerInstruction(server_instr::ForwardQueryToHost{token, Bytes(bytes.begin(), bytes.end())}));
  forward_timer_->empty_reply_after(std::chrono::seconds(1), token);
}

void Screen::apply_forward_effects(ForwardEffects fx) {
  if (fx.resume) resume_pane_after_forward(fx.resume->first, fx.resume->second);
  if (fx.dispatch) dispatch_forward(fx.dispatch->first, fx.dispatch->second);
  if (fx.render) render();
}

void Screen::forward_host_query(PaneId pane, panes::HostQuery query) {
  const bool theme_query = query.kind == panes::HostQuery::Kind::ColorPaletteMode;
  ForwardEffects fx = forwarder_.on_query(pane, query, host_terminal_theme_mode);
  if (theme_query && fx.resume && fx.resume->second.empty()) {
    // Unknown theme: only a paused pane needs to be let go.
    Tab* tab = tab_with_pane(pane);
    panes::Pane* p = tab ? tab->get_pane_with_id(pane) : nullptr;
    if (!p || !p->is_forward_paused()) fx.resume.reset();
  }
  apply_forward_effects(std::move(fx));
}

void Screen::forwarded_reply_from_host(std::uint32_t token, std::string reply) {
  apply_forward_effects(forwarder_.on_reply(token, std::move(reply)));
}

void Screen::resume_pane_after_forward(PaneId pane, const std::string& reply) {
  if (pane.is_plugin()) return;
  for (auto& [index, tab] : tabs_) {
    if (!tab->has_pane_with_pid(pane)) continue;
    const std::string ctx = "failed to resume pane " + pane.debug() + " after forward";
    if (!reply.empty()) {
      auto sent = senders_.send_to_pty_writer(
          PtyWriteInstruction(pty_write_instr::Write{Bytes(reply.begin(), reply.end()), pane.id, std::nullopt}));
      if (!sent) {
        spdlog::error("{}", sent.error().context("failed to write to pane with id " + pane.debug()).context(ctx).debug());
        return;
      }
    }
    if (panes::Pane* p = tab->get_pane_with_id(pane)) p->clear_forward_pause();
    if (auto r = tab->process_pty_bytes(pane.id, ""); !r) spdlog::error("{}", r.error().context(ctx).debug());
    return;
  }
  (void)senders_.send_to_pty_writer(
      PtyWriteInstruction(pty_write_instr::Write{Bytes(reply.begin(), reply.end()), pane.id, std::nullopt}));
  spdlog::debug("ResumePaneAfterForward: pane {} not in any tab, fell back to direct PTY write", pane.debug());
}

void Screen::record_pixel_dimensions(const PixelDimensions& dimensions) {
  forwarder_.record_pixel_dimensions(dimensions);
  if (const auto& cell = forwarder_.pixel_dimensions().character_cell_size) {
    // Zero-sized cells would only divide by zero further down.
    if (cell->width > 0 && cell->height > 0) *shared_.resources.cell_size = *cell;
  }
}

}  // namespace korrin::screen
